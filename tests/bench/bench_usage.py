"""The benchmarks' command lines (transport_bench, apu_bench, fifo_bench, json_decoder_bench): --help prints the usage and exits 0
without starting a benchmark; a bad argument prints the usage on standard error and exits 2. Each case runs in
a fresh directory with a bound well below the benchmark's own run time, so a benchmark started by mistake fails
the case.

usage: bench_usage.py BENCH
"""
import os
import subprocess
import sys
import tempfile

# (arguments, exit status, stream that carries the usage)
LINK_CASES = [
    (["--help"], 0, "stdout"),
    (["-h"], 0, "stdout"),
    (["1000", "--help"], 0, "stdout"),
    (["--pin"], 2, "stderr"),
    (["--pin", "first"], 2, "stderr"),
    (["many"], 2, "stderr"),
    (["0"], 2, "stderr"),
    (["--exchanges", "10"], 2, "stderr"),
    (["--sides", "3"], 2, "stderr"),
    (["--sides", "1,"], 2, "stderr"),
    (["--sides", "a,b"], 2, "stderr"),
    (["--sides"], 2, "stderr"),
]

# WORDS is a multiple of 64.
FIFO_CASES = [
    (["--help"], 0, "stdout"),
    (["-h"], 0, "stdout"),
    (["128", "3", "--help"], 0, "stdout"),
    (["100"], 2, "stderr"),
    (["0"], 2, "stderr"),
    (["-64"], 2, "stderr"),
    (["64x"], 2, "stderr"),
    (["many"], 2, "stderr"),
    (["64", "0"], 2, "stderr"),
    (["64", "two"], 2, "stderr"),
    (["64", "2", "3"], 2, "stderr"),
]

# VALUES is at most 1000000, ROUNDS at most 1000.
JSON_DECODER_CASES = [
    (["--help"], 0, "stdout"),
    (["-h"], 0, "stdout"),
    (["1000", "3", "--help"], 0, "stdout"),
    (["0"], 2, "stderr"),
    (["-5"], 2, "stderr"),
    (["5x"], 2, "stderr"),
    (["many"], 2, "stderr"),
    (["1000001"], 2, "stderr"),
    (["100", "0"], 2, "stderr"),
    (["100", "two"], 2, "stderr"),
    (["100", "1001"], 2, "stderr"),
    (["100", "2", "3"], 2, "stderr"),
]

BENCHES = {
    "transport_bench": ("usage: transport_bench [EXCHANGES] [--pin CPU | --sides SIM,PEER]\n", LINK_CASES),
    "apu_bench": ("usage: apu_bench [ROUND_TRIPS] [--pin CPU | --sides SIM,PEER]\n", LINK_CASES),
    "fifo_bench": ("usage: fifo_bench [WORDS] [ROUNDS]\n", FIFO_CASES),
    "json_decoder_bench": ("usage: json_decoder_bench [VALUES] [ROUNDS]\n", JSON_DECODER_CASES),
}


def main(bench):
    usage, cases = BENCHES[os.path.basename(bench)]
    failures = 0
    for args, status, stream in cases:
        with tempfile.TemporaryDirectory() as work:
            try:
                run = subprocess.run([bench, *args], cwd=work, capture_output=True, text=True, timeout=10,
                                     env=dict(os.environ, SYSTEMC_DISABLE_COPYRIGHT_MESSAGE="1"))
            except subprocess.TimeoutExpired:
                print(f"FAIL {args}: still running after 10 s (a benchmark started)")
                failures += 1
                continue
        out = {"stdout": run.stdout, "stderr": run.stderr}
        other = "stderr" if stream == "stdout" else "stdout"
        problems = []
        if run.returncode != status:
            problems.append(f"exit status {run.returncode}, expected {status}")
        if not out[stream].startswith(usage):
            problems.append(f"{stream} {out[stream]!r} does not start with the usage")
        if out[other]:
            problems.append(f"{other} {out[other]!r}, expected nothing")
        for problem in problems:
            print(f"FAIL {args}: {problem}")
        failures += len(problems)
    print(f"{len(cases)} cases, {failures} failure(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
