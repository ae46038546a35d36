"""The stand-ins of the outside parties on a port another program holds: one line naming the address, exit
status 2, and with --detach the command returns that status instead of waiting for a stand-in that never
listens. The port is an ephemeral one held by this test, so the platform's fixed ports stay free.

Usage: standin_taken_port.py TOOLS_DIR
"""
import os
import socket
import subprocess
import sys

from failures import Failures

CASES = [
    # (tool, its arguments to listen on the held port; any other port it opens is a free one)
    ("pipeline_software/pipeline_software.py", lambda port: ["--listen", f"127.0.0.1:{port}"]),
    ("image_client/image_client.py", lambda port: ["--image-port", str(port), "--results-port", "0"]),
]


def main(tools):
    failures = Failures()
    with socket.create_server(("127.0.0.1", 0)) as held:
        port = held.getsockname()[1]
        for tool, options in CASES:
            for detach in ([], ["--detach"]):
                command = ["/usr/bin/python3", "-B", os.path.join(tools, tool), *options(port), *detach,
                           "--accept-timeout", "5", "--timeout", "10"]
                try:
                    r = subprocess.run(command, capture_output=True, text=True, timeout=30)
                except subprocess.TimeoutExpired:
                    failures.append(f"{tool} {' '.join(detach)}: still running after 30 s")
                    continue
                lines = r.stderr.splitlines()
                if r.returncode != 2 or len(lines) != 1 or f"cannot listen on 127.0.0.1:{port}" not in r.stderr:
                    failures.append(f"{tool} {' '.join(detach)}: exit status {r.returncode}, {r.stderr!r}")
    return failures.report()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
