"""The processor-peer stand-in playing its shipped example script against the whole platform on the shipped
configuration (no image client): every step passes (the register read gives back what the write stored, the
sync and the print lock answer as the script expects), the simulator prints the text of the script's print
step, reports the stop written by its last step, lets the sync's simulated time pass, and both end with status 0.

Usage: processor_peer_example.py SIMULATOR CONFIG_DIR PEER EXAMPLE
"""
import json
import os
import re
import selectors
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import fixed_ports  # noqa: E402
from failures import Failures  # noqa: E402

TIMEOUT = 60
PORT = 1026  # the platform always reaches the processor there


def first_line(process, seconds):
    """The first line the process prints on standard output, or "" when none comes within `seconds`."""
    with selectors.DefaultSelector() as selector:
        selector.register(process.stdout, selectors.EVENT_READ)
        if not selector.select(seconds):
            return ""
    return process.stdout.readline()


def main(simulator, config, peer, example):
    with open(example, encoding="utf-8") as f:
        steps = json.load(f)
    printed = next(bytes.fromhex(s["data"]).split(b"\0")[0].decode() for s in steps
                   if s["op"] == "write" and int(s["address"], 0) == 0xA4002004)
    synced_ns = sum(s["ns"] for s in steps if s["op"] == "sync")
    failures = Failures()
    check = failures.check

    fixed_ports.require_free()
    work = tempfile.mkdtemp(prefix="processor_peer_example_")
    try:
        run_dir = os.path.join(work, "config")
        shutil.copytree(config, run_dir, ignore=shutil.ignore_patterns("log.txt", "end_of_simulation", "sc_stop",
                                                                       "monitoring.log"))
        log_path = os.path.join(work, "peer.jsonl")
        tool = subprocess.Popen([sys.executable, peer, "--listen", f"127.0.0.1:{PORT}", "--script", example,
                                 "--log", log_path, "--timeout", str(TIMEOUT)],
                                cwd=work, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            line = first_line(tool, 20)
            if line != f"LISTENING {PORT}\n":
                tool.kill()
                _, err = tool.communicate(timeout=10)
                print(f"FAIL: the peer does not listen on port {PORT} ({line!r}): {err}")
                return 1
            sim = subprocess.run([simulator], cwd=run_dir, capture_output=True, text=True, timeout=TIMEOUT,
                                 env=dict(os.environ, SYSTEMC_DISABLE_COPYRIGHT_MESSAGE="1"))
            peer_status = tool.wait(TIMEOUT)
        finally:
            if tool.poll() is None:
                tool.kill()
                tool.wait(10)
        out = sim.stdout
        check(sim.returncode == 0, f"simulator exit status {sim.returncode}")
        check(peer_status == 0, f"peer exit status {peer_status}: {tool.stderr.read()}")
        check(printed in out, f"the printed text {printed!r} is not on the simulator's output")
        check("Processor requested to stop the simulation with exit code 0" in out, "no stop report")
        check("OmbrixLib Error" not in out, "an error was reported")
        with open(os.path.join(run_dir, "end_of_simulation")) as f:
            end_ps = f.read()
        check(end_ps.isdigit() and int(end_ps) >= synced_ns * 1000,
              f"end_of_simulation holds {end_ps!r}, the syncs let {synced_ns} ns pass")

        with open(log_path, encoding="utf-8") as f:
            events = [json.loads(entry) for entry in f]
        ran = [e["index"] for e in events if e.get("event") == "step"]
        check(ran == list(range(len(steps))), f"steps run: {ran}")
        for e in events:
            check(e.get("event") not in ("step_failed", "protocol_error", "error"), f"peer log: {e}")
        if failures:
            print(out[-3000:])
            print(sim.stderr[-2000:])
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return failures.report()


if __name__ == "__main__":
    sys.exit(main(*[os.path.abspath(arg) for arg in sys.argv[1:5]]))
