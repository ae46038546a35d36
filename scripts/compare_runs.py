#!/usr/bin/env python3
"""Runs the platform twice on the same fixed-seed run and says whether the two runs are the same, byte for
byte: the simulator's console output (the wall-clock line aside), its exit status, `log.txt`,
`end_of_simulation`, the image client's report (how many images it got into the sockets aside: it streams them
until the simulator closes the connection) and, with --plugin, the monitoring plug-in's log (the records'
addresses aside).

Used to show that a change of the code's structure changed nothing a user sees: build the simulator before and
after the change, then

    scripts/compare_runs.py BEFORE/platform/platform_simulator AFTER/platform/platform_simulator

Both runs use this tree's configuration (config/) and stand-ins (tools/), so only the simulators differ. The
platform's ports are fixed (1026, 5015, 5016): nothing else may use them meanwhile.
Exit status: 0 when the runs are the same, 1 when they differ, 2 when a run could not be made.
"""
import argparse
import difflib
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

# The shared module leaves no bytecode cache beside it in the sources.
sys.dont_write_bytecode = True
import standins  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TIMEOUT = 300
WALL_CLOCK = re.compile(rb"Simulation wall clock time: \d+ seconds\.")
# The plug-in logs the address of each record it is handed, which differs from run to run.
RECORD_ADDRESS = re.compile(rb"rec=0x[0-9a-fA-F]+")


def run(simulator, work, frames, seed, plugin):
    """One run in WORK; returns {name: bytes} of everything compared."""
    config = os.path.join(work, "config")
    left_by_runs = shutil.ignore_patterns("log.txt", "end_of_simulation", "monitoring.log", "sc_stop")
    shutil.copytree(os.path.join(ROOT, "config"), config, ignore=left_by_runs)
    if plugin:
        standins.enable_monitoring(config, plugin)
    software, client = standins.start(ROOT, work, frames, TIMEOUT, client_options=("--seed", str(seed)))
    try:
        sim = subprocess.run([simulator], cwd=config, capture_output=True, timeout=TIMEOUT,
                             env=dict(os.environ, SYSTEMC_DISABLE_COPYRIGHT_MESSAGE="1"))
        software.wait(60)
        client.wait(60)
    finally:
        standins.stop((software, client))

    def read(path):
        try:
            with open(path, "rb") as file:
                return file.read()
        except FileNotFoundError:
            return b"(missing)"

    def client_report(path):
        text = read(path)
        try:
            report = json.loads(text)
        except ValueError:
            return text
        for count in ("images_sent", "bytes_sent"):
            report.get("images", {}).pop(count, None)
        return json.dumps(report, sort_keys=True).encode()

    results = {
        "exit status": str(sim.returncode).encode(),
        "standard output": WALL_CLOCK.sub(b"Simulation wall clock time: N seconds.", sim.stdout),
        "standard error": sim.stderr,
        "log.txt": read(os.path.join(config, "log.txt")),
        "end_of_simulation": read(os.path.join(config, "end_of_simulation")),
        "image client report": client_report(os.path.join(work, "client.json")),
    }
    if plugin:
        log = read(os.path.join(config, "monitoring.log"))
        results["monitoring.log"] = RECORD_ADDRESS.sub(b"rec=ADDRESS", log)
    return results


def main(argv):
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("before", help="the simulator built before the change")
    p.add_argument("after", help="the simulator built after the change")
    p.add_argument("--frames", type=int, default=5)
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--plugin", help="enable monitoring with this plug-in (the recording plug-in's .so)")
    args = p.parse_args(argv)
    plugin = os.path.abspath(args.plugin) if args.plugin else None

    outputs = []
    for simulator in (args.before, args.after):
        work = tempfile.mkdtemp(prefix="compare_runs_")
        try:
            outputs.append(run(os.path.abspath(simulator), work, args.frames, args.seed, plugin))
        except (RuntimeError, subprocess.TimeoutExpired) as error:
            print(f"{simulator}: {error}")
            return 2
        finally:
            shutil.rmtree(work, ignore_errors=True)

    before, after = outputs
    differing = [name for name in before if before[name] != after[name]]
    for name in differing:
        print(f"--- {name} differs:")
        lines = difflib.unified_diff(before[name].decode(errors="replace").splitlines(),
                                     after[name].decode(errors="replace").splitlines(), "before", "after",
                                     lineterm="", n=2)
        for line in list(lines)[:60]:
            print(line)
    if differing:
        return 1
    print("same: " + ", ".join(f"{name} ({len(before[name])} bytes)" for name in before))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
