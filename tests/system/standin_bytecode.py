"""The stand-ins run from a copy of tools/ (as from the sources or an installed tree) by a Python that writes
bytecode caches: none lands beside their modules.

Usage: standin_bytecode.py TOOLS_DIR
"""
import os
import shutil
import subprocess
import sys
import tempfile

from failures import Failures

TOOLS = ["pipeline_software/pipeline_software.py", "processor_peer/processor_peer.py",
         "image_client/image_client.py"]


def main(tools):
    failures = Failures()
    env = {k: v for k, v in os.environ.items() if k != "PYTHONDONTWRITEBYTECODE"}
    for tool in TOOLS:
        with tempfile.TemporaryDirectory() as work:
            copy = os.path.join(work, "tools")
            shutil.copytree(tools, copy, ignore=shutil.ignore_patterns("__pycache__", "*.pyc"))
            r = subprocess.run(["/usr/bin/python3", os.path.join(copy, tool), "--help"], cwd=work, env=env,
                               capture_output=True, text=True, timeout=60)
            caches = [os.path.relpath(os.path.join(d, n), copy) for d, dirs, files in os.walk(copy)
                      for n in dirs + files if n == "__pycache__" or n.endswith(".pyc")]
            if r.returncode != 0:
                failures.append(f"{tool} --help: exit status {r.returncode}, {r.stderr!r}")
            if caches:
                failures.append(f"{tool} left {caches}")
    return failures.report()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
