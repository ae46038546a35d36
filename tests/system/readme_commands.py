"""Every command block of the README is run by a test that takes it from the README as printed, so that the
README cannot drift from what works. This test knows which test runs each block (by its first line): a new or
changed block fails here until a test runs it, and an entry whose block is gone fails too.

Usage: readme_commands.py README
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import readme  # noqa: E402
from failures import Failures  # noqa: E402

# First line of the block -> the test that runs it, or why no test can.
RUN_BY = {
    "scripts/setup.sh run": "system_readme_run",
    "cd config": "system_readme_by_hand",
    "/usr/bin/python3 tools/image_client/frame_pictures.py --report build/run/image_client_report.json \\":
        "system_readme_run",
    "scripts/setup.sh build": "system_readme_processor_peer",
    # Not run by a test: each is a whole build of its own or the suite itself.
    "cmake -S . -B build": "none: the build that scripts/setup.sh makes, which every test runs on",
    "cmake --install build --prefix /opt/platform_simulator":
        "none: an install under /opt; system_installed_run installs into a temporary prefix",
    "scripts/setup.sh test": "none: the suite itself; CI runs it (.ci/run)",
    "cmake -S . -B build-asan -DOMBRIX_SANITIZE=address,undefined":
        "none: a sanitizer build; scripts/setup.sh test makes it",
    "cmake --build build -j6 --target transport_bench": "none: a benchmark of about 30 s",
    "cmake --build build -j6 --target fifo_bench": "none: a benchmark",
    "cmake --build build -j6 --target json_decoder_bench":
        "none: a benchmark; json_decoder_bench_usage runs its command line",
    "cmake --build build -j6 --target apu_bench": "none: a benchmark; apu_bench_usage runs its command line",
    "cmake --build build -j6": "none: the run benchmark, which makes the README run",
    "cmake -S tests/fuzz/libfuzzer -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang":
        "none: ten minutes of fuzzing; scripts/setup.sh test builds the same tree",
}


def main(path):
    failures = Failures()
    firsts = [(n, text.split("\n", 1)[0]) for n, text in readme.command_blocks(path)]
    for n, first in firsts:
        if first not in RUN_BY:
            failures.append(f"README line {n}: no test runs the block {first!r}")
    seen = {first for _, first in firsts}
    for first in RUN_BY:
        if first not in seen:
            failures.append(f"no README block starts with {first!r} any more (its test runs nothing)")
    return failures.report()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
