"""The loopback ports the simulator always uses (the processor 1026, the image client 5015 and 5016). A test
that runs the simulator checks first that no other program holds one, so that a port taken by someone else's
run fails the test at once with a message saying so, instead of the test waiting for a peer that is not its own.
"""
import socket
import sys

PORTS = (1026, 5015, 5016)


def taken(ports=PORTS):
    """The ports among `ports` that something on this host already listens on (or holds bound)."""
    busy = []
    for port in ports:
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        # As the stand-ins bind: connections of an earlier run still in TIME_WAIT do not count.
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            s.bind(("127.0.0.1", port))
        except OSError:
            busy.append(port)
        finally:
            s.close()
    return busy


def require_free(ports=PORTS):
    """Ends the test with status 1 and a message when one of the ports is taken."""
    busy = taken(ports)
    if busy:
        print(f"FAIL: port(s) {', '.join(map(str, busy))} of 127.0.0.1 taken by another program (another run of "
              f"the simulator or of its stand-ins?): this test needs {', '.join(map(str, ports))} free")
        sys.exit(1)
