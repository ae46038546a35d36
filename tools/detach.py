"""--detach of the stand-ins: the command returns once the stand-in listens, and the stand-in goes on in the
background, so that a shell can start the simulator on the next line."""
import os
import signal
import sys
import tempfile
import time


def detach(ready_file, timeout=30.0):
    """Forks. Only the child returns, with the path of the ready file it must write once it listens (`ready_file`,
    or a temporary one when that is None). The parent exits 0 once the file is there, with the child's status
    when the child ends first, and with 3 (after stopping the child) when neither happens within `timeout`."""
    own = ready_file is None
    if own:
        ready_file = os.path.join(tempfile.gettempdir(), f"standin_ready_{os.getpid()}_{time.monotonic_ns()}")
    sys.stdout.flush()
    sys.stderr.flush()
    child = os.fork()
    if child == 0:
        return ready_file
    # The child writes the file with a rename, so that it is complete once it exists; the child's exit is no
    # event a plain wait would give together with the file's appearance, hence the short polls.
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if os.path.exists(ready_file):
            if own:
                os.unlink(ready_file)
            os._exit(0)
        pid, status = os.waitpid(child, os.WNOHANG)
        if pid == child:
            os._exit(os.waitstatus_to_exitcode(status))
        time.sleep(0.02)
    os.kill(child, signal.SIGTERM)
    print(f"{os.path.basename(sys.argv[0])}: not listening after {timeout:g} s", file=sys.stderr)
    os._exit(3)
