"""What the stand-ins share: --detach, with which the command returns once the stand-in listens and the
stand-in goes on in the background (so that a shell can start the simulator on the next line), and their JSON
files (ready files and reports), written whole."""
import json
import os
import select
import signal
import sys

# The write end of the pipe to the waiting parent, in a detached stand-in until it listens.
_listening_fd = None


def detach(timeout=30.0):
    """Forks; only the child returns, and calls listening() once it listens. The parent exits 0 then, with the
    child's status when the child ends first, and with 3 (after stopping the child) when neither happens within
    `timeout`."""
    global _listening_fd
    sys.stdout.flush()
    sys.stderr.flush()
    read_end, write_end = os.pipe()
    child = os.fork()
    if child == 0:
        os.close(read_end)
        _listening_fd = write_end
        return
    os.close(write_end)
    # One byte: the child listens; end of file: the child has ended (its exit closes the pipe).
    if select.select([read_end], [], [], timeout)[0]:
        if os.read(read_end, 1):
            os._exit(0)
        _, status = os.waitpid(child, 0)
        os._exit(os.waitstatus_to_exitcode(status))
    os.kill(child, signal.SIGTERM)
    print(f"{os.path.basename(sys.argv[0])}: not listening after {timeout:g} s", file=sys.stderr)
    os._exit(3)


def listening():
    """Lets the command of a detached stand-in return; nothing otherwise."""
    global _listening_fd
    if _listening_fd is not None:
        os.write(_listening_fd, b"L")
        os.close(_listening_fd)
        _listening_fd = None


def write_json(path, value):
    """Through a rename, so that a reader never sees the file incomplete."""
    temporary = path + ".tmp"
    with open(temporary, "w", encoding="utf-8") as f:
        json.dump(value, f, indent=1)
        f.write("\n")
    os.replace(temporary, path)
