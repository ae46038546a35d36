#!/usr/bin/python3
"""The README run (the simulator on config/ with the stand-ins of the processor and of the image client, as
`scripts/setup.sh run` starts them) against its round-trip floor.

Every exchange on the processor link is one round trip between the simulator and the software stand-in, and
the simulated software and hardware cannot go on before its answer: the run takes at least as long as that many
exchanges of the same bytes on loopback with nothing else to do. Right after the run, a raw TCP ping-pong
between two processes, with the run's mean request and response sizes, measures that raw round-trip time (RTT);
floor = round trips x raw RTT.

Prints the frames shown, the simulator's wall time, the round trips (counted by the software stand-in), the
raw RTT, the floor, the CPU time of the three processes, and `ratio wall/floor = X` (the median over --runs).
Uses the platform's fixed ports 1026, 5015 and 5016: run it under `flock /tmp/ombrix_ports.lock` when others
may use them. Exit status: 0 when every run showed its frames and ended cleanly, 1 otherwise, 2 on bad usage.
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
# The shared module leaves no bytecode cache beside it in the sources.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(ROOT, "scripts"))

import standins  # noqa: E402

TIMEOUT = 120  # seconds, for each process of a run


class RunFailed(Exception):
    pass


def wait_with_usage(process, timeout):
    """Waits for `process` (killed after `timeout` s); returns (exit status, CPU seconds)."""
    timer = threading.Timer(timeout, process.kill)
    timer.start()
    try:
        _, status, usage = os.wait4(process.pid, 0)
    finally:
        timer.cancel()
    process.returncode = os.waitstatus_to_exitcode(status)
    return process.returncode, usage.ru_utime + usage.ru_stime


def readme_run(args, work):
    """One run in `work`; returns its figures."""
    config = os.path.join(work, "config")
    shutil.copytree(os.path.join(args.root, "config"), config,
                    ignore=shutil.ignore_patterns("log.txt", "end_of_simulation", "sc_stop"))
    quantum = ["--quantum-ns", str(args.quantum_ns)] if args.quantum_ns else []
    software, client = standins.start(args.root, work, args.frames, TIMEOUT, software_options=quantum)
    try:
        start = time.monotonic()
        simulator = subprocess.Popen([args.simulator], cwd=config, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL,
                                     env=dict(os.environ, SYSTEMC_DISABLE_COPYRIGHT_MESSAGE="1"))
        simulator_status, simulator_cpu = wait_with_usage(simulator, TIMEOUT)
        wall = time.monotonic() - start
        software_status, software_cpu = wait_with_usage(software, 60)
        client_status, client_cpu = wait_with_usage(client, 60)
    finally:
        standins.stop((software, client))
    if (simulator_status, software_status, client_status) != (0, 0, 0):
        raise RunFailed(f"exit status: simulator {simulator_status}, software stand-in {software_status}, "
                        f"image client {client_status}")
    with open(os.path.join(work, "software.json"), encoding="utf-8") as f:
        report = json.load(f)
    if report.get("frames_shown") != args.frames:
        raise RunFailed(f"{report.get('frames_shown')} frames shown of {args.frames}")
    if "wire" not in report:
        raise RunFailed("the software stand-in does not count its messages")
    sent, received = report["wire"]["sent"], report["wire"]["received"]
    requests = sent["request"][0] + received["request"][0]
    responses = sent["response"][0] + received["response"][0]
    return {
        "frames": report["frames_shown"],
        "wall": wall,
        "software_initiated": received["response"][0],
        "simulator_initiated": sent["response"][0],
        "request_bytes": round((sent["request"][1] + received["request"][1]) / max(requests, 1)),
        "response_bytes": round((sent["response"][1] + received["response"][1]) / max(responses, 1)),
        "cpu": (simulator_cpu, software_cpu, client_cpu),
    }


def raw_rtt(args, request_bytes, response_bytes):
    """(mean, median) round trip of the raw ping-pong in seconds."""
    out = subprocess.run([args.ping_pong, str(max(request_bytes, 1)), str(max(response_bytes, 1)),
                          str(args.exchanges)], capture_output=True, text=True, timeout=TIMEOUT)
    fields = out.stdout.split()
    if out.returncode != 0 or len(fields) != 6:
        raise RunFailed(f"raw ping-pong failed: {out.stderr.strip() or out.stdout.strip()}")
    return int(fields[3]) * 1e-9, int(fields[5]) * 1e-9


def parse_args(argv):
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--frames", type=int, default=5, help="frames of the run (default 5, as the README run)")
    p.add_argument("--quantum-ns", type=int, default=None,
                   help="the software stand-in's sync quantum (default: the stand-in's own default)")
    p.add_argument("--runs", type=int, default=1, help="runs, each with its own ping-pong (default 1)")
    p.add_argument("--exchanges", type=int, default=5000, help="exchanges of the raw ping-pong (default 5000)")
    p.add_argument("--root", default=ROOT, help="tree whose config/ and tools/ are used (default: this one)")
    p.add_argument("--simulator", default=os.path.join(ROOT, "build", "platform", "platform_simulator"))
    p.add_argument("--ping-pong", default=os.path.join(ROOT, "build", "bench", "run_bench", "raw_ping_pong"),
                   help="the raw ping-pong program (built beside this script)")
    args = p.parse_args(argv)
    if args.frames < 1 or args.runs < 1 or args.exchanges < 1:
        p.error("--frames, --runs and --exchanges must be at least 1")
    if args.quantum_ns is not None and args.quantum_ns < 1:
        p.error("--quantum-ns must be positive")
    return args


def main(argv):
    args = parse_args(argv)
    ratios = []
    for _ in range(args.runs):
        work = tempfile.mkdtemp(prefix="run_bench_")
        try:
            run = readme_run(args, work)
            mean, median = raw_rtt(args, run["request_bytes"], run["response_bytes"])
        except (RunFailed, standins.StandinFailed, OSError, subprocess.TimeoutExpired) as error:
            print(f"run_bench: {error}", file=sys.stderr)
            return 1
        finally:
            shutil.rmtree(work, ignore_errors=True)
        round_trips = run["software_initiated"] + run["simulator_initiated"]
        floor = round_trips * mean
        ratios.append(run["wall"] / floor)
        print(f"frames {run['frames']}")
        print(f"wall time {run['wall']:.3f} s")
        print(f"round trips {round_trips} (software-initiated {run['software_initiated']}, "
              f"simulator-initiated {run['simulator_initiated']})")
        print(f"raw RTT {mean * 1e6:.1f} us (mean of {args.exchanges} raw TCP exchanges of "
              f"{run['request_bytes']}/{run['response_bytes']} bytes on loopback; median {median * 1e6:.1f} us)")
        print(f"floor {floor:.3f} s")
        print("cpu time: simulator {:.2f} s, software stand-in {:.2f} s, image client {:.2f} s".format(*run["cpu"]))
        if args.runs > 1:
            print(f"run ratio wall/floor = {ratios[-1]:.2f}")
        sys.stdout.flush()
    print(f"ratio wall/floor = {statistics.median(ratios):.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
