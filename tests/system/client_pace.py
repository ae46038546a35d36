"""The image client's pace changes nothing in the simulation. The whole platform runs with the software
stand-in and an image client of this test's own, once per pace: images as fast as the sockets take them; each
image 0.2 s or 1 s after the previous one; the bytes trickled in odd pieces with pauses between them; results
read slowly, a few bytes at a time, through a small receive window. Every run must give what the first gave:
the frame durations and line records the client reads, the end time (`end_of_simulation`, the end report),
`log.txt`, the console (the wall-clock line aside) and every event the recording monitoring plug-in logs (the
records' addresses aside).

Usage: client_pace.py SIMULATOR CONFIG_DIR SOFTWARE PLUGIN
"""
import os
import random
import re
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
# The shared module leaves no bytecode cache beside it in the sources.
sys.dont_write_bytecode = True
import fixed_ports  # noqa: E402
import standins  # noqa: E402
from failures import Failures  # noqa: E402

SIZE = 320 * 240
SEED = 11
FRAMES = 3
TIMEOUT = 120
WALL_CLOCK = re.compile(r"Simulation wall clock time: \d+ seconds\.")
RECORD_ADDRESS = re.compile(r"rec=0x[0-9a-fA-F]+")
PIECES = (1, 7, 1000, 3, 40000, 13, 511, 2)


class Pace:
    def __init__(self, what, image_pause=0.0, pieces=False, piece_pause=0.0, slow_reader=False):
        self.what = what
        self.image_pause = image_pause  # seconds before each image after the first
        self.pieces = pieces  # the image stream in the sizes of PIECES, over and over
        self.piece_pause = piece_pause  # seconds after each piece
        self.slow_reader = slow_reader


PACES = [
    Pace("all at once"),
    Pace("each image 0.2 s after the previous", image_pause=0.2),
    Pace("each image 1 s after the previous", image_pause=1.0),
    Pace("bytes trickled in odd pieces with pauses", pieces=True, piece_pause=0.002),
    Pace("a slow reader of the results", slow_reader=True),
]


def listener(port, receive_buffer=None):
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    if receive_buffer:
        # Before the connection: its window is set from it.
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, receive_buffer)
    s.bind(("127.0.0.1", port))
    s.listen(1)
    s.settimeout(TIMEOUT)
    return s


class Client:
    """An image client on ports 5015 and 5016 with the given pace: the images, generated from SEED, go on until
    the simulator closes the connection; the results are read until it closes that one."""

    def __init__(self, pace):
        self.pace = pace
        self.images = listener(5015)
        self.results = listener(5016, 2048 if pace.slow_reader else None)
        self.received = bytearray()
        self.threads = [threading.Thread(target=self.send, daemon=True),
                        threading.Thread(target=self.read, daemon=True)]
        for t in self.threads:
            t.start()

    def send(self):
        with self.images.accept()[0] as conn:
            self.images.close()
            generator = random.Random(SEED)
            sizes = 0
            try:
                for k in range(10 ** 6):
                    if k > 0:
                        time.sleep(self.pace.image_pause)
                    image = generator.randbytes(SIZE)
                    at = 0
                    while at < SIZE:
                        n = PIECES[sizes % len(PIECES)] if self.pace.pieces else SIZE
                        sizes += 1
                        conn.sendall(image[at:at + n])
                        at += n
                        time.sleep(self.pace.piece_pause)
            except OSError:
                pass  # the simulator's end

    def read(self):
        with self.results.accept()[0] as conn:
            self.results.close()
            while True:
                if self.pace.slow_reader:
                    time.sleep(0.05)
                chunk = conn.recv(24 if self.pace.slow_reader else 1 << 16)
                if not chunk:
                    return
                self.received += chunk

    def frames(self):
        for t in self.threads:
            t.join(TIMEOUT)
        frames, at, wire = [], 0, bytes(self.received)
        while at + 4 <= len(wire):
            (count,) = struct.unpack_from("<I", wire, at)
            records = wire[at + 4: at + 4 + 16 * count].hex()
            (duration,) = struct.unpack_from("<d", wire, at + 4 + 16 * count)
            frames.append((count, records, duration))
            at += 4 + 16 * count + 8
        return frames


def run(simulator, config, software, plugin, pace, work):
    """One run at `pace`; returns {what: value} of everything compared."""
    run_dir = os.path.join(work, "config")
    shutil.copytree(config, run_dir, ignore=shutil.ignore_patterns("log.txt", "end_of_simulation", "sc_stop"))
    standins.enable_monitoring(run_dir, plugin)
    stand_in = subprocess.Popen([sys.executable, software, "--frames", str(FRAMES), "--timeout", str(TIMEOUT)],
                                cwd=work, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    stand_in.stdout.readline()  # it listens
    client = Client(pace)
    try:
        sim = subprocess.run([simulator], cwd=run_dir, capture_output=True, text=True, timeout=TIMEOUT,
                             env=dict(os.environ, SYSTEMC_DISABLE_COPYRIGHT_MESSAGE="1"))
    finally:
        stand_in.wait(60)

    def read(name):
        with open(os.path.join(run_dir, name)) as file:
            return file.read()

    return {
        "exit status": sim.returncode,
        "frames (line count, records, duration)": client.frames(),
        "end_of_simulation": read("end_of_simulation"),
        "console": WALL_CLOCK.sub("", sim.stdout) + sim.stderr,
        "log.txt": read("log.txt"),
        "monitored events": RECORD_ADDRESS.sub("rec=ADDRESS", read("monitoring.log")),
    }


def main(simulator, config, software, plugin):
    simulator, config, software, plugin = map(os.path.abspath, (simulator, config, software, plugin))
    f = Failures(at_once=True)
    fixed_ports.require_free()
    first = None
    for pace in PACES:
        work = tempfile.mkdtemp(prefix="client_pace_")
        try:
            got = run(simulator, config, software, plugin, pace, work)
        finally:
            shutil.rmtree(work, ignore_errors=True)
        if first is None:
            first = got
            f.check(got["exit status"] == 0, f"{pace.what}: exit status {got['exit status']}")
            f.check(len(got["frames (line count, records, duration)"]) == FRAMES, f"{pace.what}: frames")
            f.check("Processor requested to stop the simulation" in got["console"], f"{pace.what}: no stop")
            continue
        for what, value in got.items():
            f.check(value == first[what], f"{pace.what}: {what} differs from the run with the images all at once")
        print(f"{pace.what}: compared")
    return f.report()


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:5]))
