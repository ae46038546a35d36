"""The tools that need a Debian Python module, run with a Python that lacks it (the system Python without its
site packages, like a python3 of its own first on PATH): one line naming the interpreter to use and the
package, exit status 2, no traceback.

Usage: standin_interpreters.py TOOLS_DIR
"""
import os
import subprocess
import sys

from failures import Failures

CASES = [
    # (tool, the package its message names)
    ("pipeline_software/pipeline_software.py", "python3-avro"),
    ("processor_peer/processor_peer.py", "python3-avro"),
    ("image_client/frame_pictures.py", "python3-pil"),
]


def main(tools):
    failures = Failures()
    for tool, package in CASES:
        r = subprocess.run(["/usr/bin/python3", "-S", "-B", os.path.join(tools, tool), "--help"],
                           capture_output=True, text=True, timeout=60)
        lines = r.stderr.splitlines()
        if r.returncode != 2 or len(lines) != 1 or "run it with /usr/bin/python3" not in r.stderr \
                or package not in r.stderr:
            failures.append(f"{tool}: exit status {r.returncode}, {r.stderr!r}")
    return failures.report()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
