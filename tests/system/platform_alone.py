"""The whole platform on the shipped configuration with neither the processor peer nor the image client
listening: it builds (both image modules report that they cannot connect, the SoC shell terminates its unused
interrupt input), elaborates, and its run ends at once through the end of the processor link, with the end
report and `end_of_simulation` holding 0; the connection that could not be made gives exit status 1.

Usage: platform_alone.py SIMULATOR CONFIG_DIR
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import fixed_ports  # noqa: E402
from failures import Failures  # noqa: E402


def main(simulator, config):
    fixed_ports.require_free()
    work = tempfile.mkdtemp(prefix="platform_alone_")
    failures = Failures()
    try:
        run_dir = os.path.join(work, "config")
        shutil.copytree(config, run_dir, ignore=shutil.ignore_patterns("log.txt", "end_of_simulation"))
        sim = subprocess.run([simulator], cwd=run_dir, capture_output=True, text=True, timeout=60,
                             env=dict(os.environ, SYSTEMC_DISABLE_COPYRIGHT_MESSAGE="1"))
        out = sim.stdout
        expectations = [
            (sim.returncode == 1, f"exit status {sim.returncode}"),
            ("ERROR: HW simulation could not connect to QEMU (127.0.0.1:1026): " in out, "the processor link"),
            (len([line for line in out.splitlines() if line.startswith("ERROR")]) == 1,
             "the failed connect is the one error line"),
            ("reception0 is unable to connect to server!\n" in out, "reception0's connection message"),
            ("display0 is unable to connect to server!\n" in out, "display0's connection message"),
            (out.count("spi1 will be connected with a termination connector\n") == 1, "spi1 warning"),
            ("spi0 will be connected" not in out, "spi0 is bound"),
            ("OmbrixLib Error" not in out, "no error report"),
            (re.search(r"Starting simulation\.\n(.|\n)*\nSimulation has ended @0 s\nSimulation wall clock time: "
                       r"\d+ seconds\.\n\n", out) is not None, "end report at 0 s"),
        ]
        for ok, what in expectations:
            failures.check(ok, what)
        end_file = os.path.join(run_dir, "end_of_simulation")
        if not os.path.exists(end_file) or open(end_file).read() != "0":
            failures.append("end_of_simulation")
        if failures:
            print(out[-4000:])
            print(sim.stderr[-2000:])
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return failures.report()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
