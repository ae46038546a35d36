"""The image client stand-in, driven by a test that plays the simulator's side of both connections. Each
scenario is a test of its own.

usage: image_client_test.py TOOL SCENARIO (one of SCENARIOS)
"""
import json
import os
import random
import select
import socket
import struct
import subprocess
import sys
import tempfile
import time

SIZE = 320 * 240
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL", what)


class Tool:
    """The stand-in on ephemeral ports, in its own directory."""

    def __init__(self, tool, *options):
        self.dir = tempfile.TemporaryDirectory()
        self.report_path = os.path.join(self.dir.name, "report.json")
        ready = os.path.join(self.dir.name, "ready.json")
        self.process = subprocess.Popen(
            [sys.executable, tool, "--image-port", "0", "--results-port", "0", "--report", self.report_path,
             "--ready-file", ready, "--timeout", "60", *options],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        # The ready line comes after the ready file is in place.
        self.ready_line = self.process.stdout.readline()
        with open(ready) as f:
            self.ports = json.load(f)

    def connect(self, which):
        s = socket.create_connection(("127.0.0.1", self.ports[which]), timeout=30)
        return s

    def finish(self):
        out, err = self.process.communicate(timeout=60)
        with open(self.report_path) as f:
            report = json.load(f)
        self.dir.cleanup()
        return self.process.returncode, report, err

    def finish_with_peak_memory(self):
        """finish, and the stand-in's peak resident memory in KiB."""
        # Its output pipes are read first, so that it cannot block on them; then waited for here, for its usage.
        err = self.process.stderr.read()
        self.process.stdout.read()
        _, status, usage = os.wait4(self.process.pid, 0)
        self.process.returncode = os.waitstatus_to_exitcode(status)
        with open(self.report_path) as f:
            report = json.load(f)
        self.dir.cleanup()
        return self.process.returncode, report, err, usage.ru_maxrss


def read_all(s):
    data = bytearray()
    while True:
        chunk = s.recv(1 << 16)
        if not chunk:
            return bytes(data)
        data += chunk


def read_exactly(s, n):
    data = bytearray()
    while len(data) < n:
        chunk = s.recv(n - len(data))
        if not chunk:
            break
        data += chunk
    return bytes(data)


def quiet(s, seconds=0.3):
    """Nothing arrives on s, not even its end, within a short while (there is no event for 'nothing')."""
    readable, _, _ = select.select([s], [], [], seconds)
    return not readable


def frame(records, duration):
    return struct.pack("<I", len(records)) + b"".join(records) + struct.pack("<d", duration)


def generated(seed, count):
    g = random.Random(seed)
    return [g.randbytes(SIZE) for _ in range(count)]


def test_images_and_frames(tool):
    for irregular in ([], ["--irregular", "--chunk-seed", "5"]):
        name = "irregular pieces" if irregular else "whole stream"
        t = Tool(tool, "--images", "3", "--seed", "7", *irregular)
        check(t.ready_line.startswith("image client ready"), f"{name}: ready line {t.ready_line!r}")
        images = t.connect("image_port")
        results = t.connect("results_port")
        received = read_exactly(images, 3 * SIZE)
        check(received == b"".join(generated(7, 3)), f"{name}: the three seeded images")
        records = [bytes(range(i * 16, i * 16 + 16)) for i in range(3)]
        # One frame for each image: what the stand-in asks for.
        results.sendall(frame([], 0.002) + frame(records, 0.0125) + frame(records[:1], 0.5))
        results.close()
        # The image connection stays open after the images and the results, until the simulator ends it.
        check(quiet(images), f"{name}: the image connection was closed or got more bytes")
        images.close()
        status, report, _ = t.finish()
        check(status == 0, f"{name}: exit status {status}")
        check(report["images"]["images_sent"] == 3 and report["images"]["bytes_sent"] == 3 * SIZE,
              f"{name}: images sent {report['images']}")
        frames = report["results"]["frames"]
        # Each record decoded as four little-endian signed 32-bit numbers.
        points = [[int.from_bytes(r[i:i + 4], "little", signed=True) for i in range(0, 16, 4)] for r in records]
        check(frames == [{"count": 0, "lines": [], "points": [], "duration": 0.002},
                         {"count": 3, "lines": [r.hex() for r in records], "points": points, "duration": 0.0125},
                         {"count": 1, "lines": [records[0].hex()], "points": points[:1], "duration": 0.5}],
              f"{name}: frames {frames}")
        check(report["error"] is None, f"{name}: error {report['error']!r}")
        check(report["results"]["incomplete_bytes"] == 0 and not report["results"]["closed_early"],
              f"{name}: results {report['results']}")


def test_streaming(tool):
    """Without --images the images go on, each as soon as the socket takes it, for as long as the simulator takes
    them, with the stand-in's memory bounded whatever their number; the simulator's end, which closes both
    connections, ends the stream without an error."""
    count = 2000  # 154 MB of images
    t = Tool(tool, "--seed", "4")
    images = t.connect("image_port")
    results = t.connect("results_port")
    g = random.Random(4)
    wrong = [k for k in range(count) if read_exactly(images, SIZE) != g.randbytes(SIZE)]
    check(not wrong, f"streamed images differ from the seeded ones: {wrong[:5]}")
    results.sendall(frame([], 0.002))
    # As the simulator ends its run: the results connection first, then the image connection.
    results.close()
    images.close()
    status, report, err, peak_kib = t.finish_with_peak_memory()
    check(status == 0 and report["images"]["error"] is None, f"stream end: status {status}, {report['images']} {err!r}")
    check(report["images"]["images_sent"] >= count, f"images sent {report['images']}")
    check(len(report["results"]["frames"]) == 1, f"frames {report['results']['frames']}")
    # Python itself takes about 10 MiB; the images would take 150 MiB if they were held.
    check(peak_kib < 64 * 1024, f"the stand-in's peak memory was {peak_kib} KiB")


def open_sockets(pid):
    count = 0
    for fd in os.listdir(f"/proc/{pid}/fd"):
        try:
            count += os.readlink(f"/proc/{pid}/fd/{fd}").startswith("socket:")
        except OSError:
            pass
    return count


def test_image_connection_lost(tool):
    """An image connection that ends while the results connection stays open is no end of the run: the
    stand-in fails with the reason, although the results connection then closes as at a run's end."""
    t = Tool(tool)
    images = t.connect("image_port")
    results = t.connect("results_port")
    read_exactly(images, SIZE)
    images.close()
    # The stand-in closes its side of the image connection once its send has failed.
    deadline = time.monotonic() + 10
    while open_sockets(t.process.pid) > 1 and time.monotonic() < deadline:
        time.sleep(0.01)
    results.close()
    status, report, err = t.finish()
    check(status == 1 and (report["images"]["error"] or "").startswith("send: "),
          f"lost image connection: status {status}, {report['images']}")
    check((report["error"] or "").startswith("the image connection failed after "), f"reason {report['error']!r}")


def test_image_files(tool):
    with tempfile.TemporaryDirectory() as d:
        files = []
        for i, fill in enumerate((b"\x01", b"\xfe")):
            path = os.path.join(d, f"image{i}.raw")
            with open(path, "wb") as f:
                f.write(fill * (SIZE - 1) + bytes([i]))
            files.append(path)
        t = Tool(tool, "--image", files[0], "--image", files[1], "--absent", "results")
        check(t.ports["results_port"] is None, "absent results port is reported as null")
        images = t.connect("image_port")
        received = read_exactly(images, 2 * SIZE)
        check(quiet(images), "nothing after the two files")
        images.close()
        status, report, _ = t.finish()
        expected = b"".join(open(p, "rb").read() for p in files)
        check(status == 0 and received == expected, "the two files' bytes in order")
        check(report["results"]["connected"] is False, "nothing accepted on an absent port")

        wrong = os.path.join(d, "wrong.raw")
        with open(wrong, "wb") as f:
            f.write(b"\0" * (SIZE + 1))
        r = subprocess.run([sys.executable, tool, "--image", wrong, "--report", os.path.join(d, "r.json")],
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=60)
        check(r.returncode == 2 and "76801 bytes" in r.stderr, f"wrong-sized file refused: {r.returncode} {r.stderr!r}")
        r = subprocess.run([sys.executable, tool, "--image", os.path.join(d, "missing.raw"), "--report",
                            os.path.join(d, "r.json")], capture_output=True, text=True, timeout=60)
        check(r.returncode == 2 and "cannot read" in r.stderr, f"missing file refused: {r.returncode} {r.stderr!r}")


def test_short_image(tool):
    t = Tool(tool, "--images", "1", "--seed", "3", "--short-image", "1000")
    images = t.connect("image_port")
    results = t.connect("results_port")
    received = read_all(images)
    full, following = generated(3, 2)
    check(received == full + following[:1000], f"one image and 1000 bytes of the next, got {len(received)} bytes")
    results.sendall(frame([], 0.5))
    results.close()
    images.close()
    status, report, _ = t.finish()
    check(status == 0 and report["images"]["short_image_bytes"] == 1000, f"short image report {report['images']}")


def test_results_closed_early(tool):
    for after in (0, 1):
        t = Tool(tool, "--images", "0", "--close-results-after", str(after))
        images = t.connect("image_port")
        results = t.connect("results_port")
        check(quiet(images), f"after {after}: no images asked for, none sent")
        # Frames past the limit are refused by the stand-in closing the connection.
        sent = 0
        failed = False
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            try:
                results.sendall(frame([b"\x11" * 16], 0.5))
                sent += 1
            except OSError:
                failed = True
                break
        check(failed, f"after {after}: sends to the closed results connection fail")
        results.close()
        images.close()
        status, report, _ = t.finish()
        check(status == 0 and report["results"]["closed_early"] and len(report["results"]["frames"]) == after,
              f"after {after}: {len(report['results']['frames'])} frames kept, closed early")
        check(report["images"]["bytes_sent"] == 0, f"after {after}: images sent {report['images']}")


def test_lock_step(tool):
    """Image k + 1 comes only after frame k's results; when the results end first, no more images come."""
    cases = [
        # (what, frames the test answers before it closes the results connection)
        ("every frame answered", 3),
        ("results closed after one frame", 1),
    ]
    for name, answered in cases:
        t = Tool(tool, "--images", "3", "--seed", "9", "--lock-step")
        images = t.connect("image_port")
        results = t.connect("results_port")
        expected = generated(9, 3)
        for k in range(answered):
            check(read_exactly(images, SIZE) == expected[k], f"{name}: image {k}")
            check(quiet(images), f"{name}: image {k + 1} came before frame {k}'s results")
            results.sendall(frame([bytes([k]) * 16], 0.001 * (k + 1)))
        if answered < 3:
            check(read_exactly(images, SIZE) == expected[answered], f"{name}: image {answered}")
        results.close()
        check(quiet(images), f"{name}: more images after the results ended, or the connection closed")
        images.close()
        status, report, _ = t.finish()
        sent = min(answered + 1, 3)
        # Results ended early: not every image got its frame.
        check(status == (0 if answered == 3 else 1) and report["images"]["images_sent"] == sent,
              f"{name}: status {status}, {report['images']}")
        check(len(report["results"]["frames"]) == answered, f"{name}: {len(report['results']['frames'])} frames")
        check((report["images"]["error"] is None) == (answered == 3), f"{name}: error {report['images']['error']}")

    with tempfile.TemporaryDirectory() as d:
        r = subprocess.run([sys.executable, tool, "--lock-step", "--absent", "results", "--report",
                            os.path.join(d, "r.json")], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                           timeout=60)
        check(r.returncode == 2 and "--lock-step needs the results port" in r.stderr,
              f"lock-step without results refused: {r.returncode} {r.stderr!r}")


def reset(s):
    """Closes s with a reset instead of an orderly end."""
    s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    s.close()


def test_failures(tool):
    """What the stand-in was asked for and did not get: exit status 1, and the reason as the last line of standard
    error and in the report."""
    whole = frame([b"\x44" * 16], 0.5)
    cases = [
        # (what, bytes the test sends on the results connection, how it ends the image and the results
        #  connection, reason)
        ("fewer frames than images", whole, (socket.socket.close, socket.socket.close),
         "1 of 2 frames came in before the simulator closed the results connection"),
        ("a frame cut short", whole + whole[:20], (socket.socket.close, socket.socket.close),
         "1 of 2 frames came in, and 20 bytes of one more, before the simulator closed the results connection"),
        # Bytes that came before a reset are read first.
        ("results connection reset", whole, (socket.socket.close, reset),
         "the results connection failed after 1 of 2 frames (receive: [Errno 104] Connection reset by peer)"),
        ("image connection reset", whole, (reset, socket.socket.close),
         "the image connection failed after 2 of 2 images were sent (send: [Errno 104] Connection reset by peer); "
         "1 of 2 frames came in before the simulator closed the results connection"),
    ]
    for name, sent, (end_images, end_results), reason in cases:
        t = Tool(tool, "--images", "2")
        images = t.connect("image_port")
        results = t.connect("results_port")
        read_exactly(images, 2 * SIZE)
        results.sendall(sent)
        end_images(images)
        end_results(results)
        status, report, err = t.finish()
        check(status == 1, f"{name}: exit status {status}")
        check(err.splitlines()[-1:] == [f"image_client: {reason}"], f"{name}: standard error {err!r}")
        check(report["error"] == reason, f"{name}: report error {report['error']!r}")


def test_incomplete_frame(tool):
    t = Tool(tool, "--images", "0", "--absent", "images")
    results = t.connect("results_port")
    results.sendall(frame([b"\x22" * 16], 1.0) + struct.pack("<I", 2) + b"\x33" * 16)
    results.close()
    status, report, _ = t.finish()
    check(status == 0 and len(report["results"]["frames"]) == 1 and report["results"]["incomplete_bytes"] == 20,
          f"one whole frame and 20 bytes of the next: {report['results']}")


def test_both_absent(tool):
    t = Tool(tool, "--absent", "images", "--absent", "results")
    status, report, _ = t.finish()
    check(status == 0 and t.ports == {"image_port": None, "results_port": None}, "nothing listens, ends at once")


def test_bounded_waits(tool):
    """A simulator that never connects is given up after --accept-timeout (by default too), with status 3."""
    t = Tool(tool, "--accept-timeout", "0.5", "--absent", "images")
    status, report, err = t.finish()
    check(status == 3 and "did not connect" in err, f"no simulator: status {status}, {err!r}")
    check(report["results"]["error"] == "accept: no connection within 0.5 s", f"report {report['results']}")
    r = subprocess.run([sys.executable, tool, "--help"], capture_output=True, text=True, timeout=60)
    check("default 60;" in r.stdout and "default 600;" in r.stdout, "the waits are not bounded by default")


def test_detach(tool):
    """--detach returns once both ports listen; the stand-in then serves on in the background."""
    with tempfile.TemporaryDirectory() as d:
        ready = os.path.join(d, "ready.json")
        report_path = os.path.join(d, "report.json")
        # The stand-in left in the background keeps what it inherited: its output goes to a file, not to a pipe
        # that the test would read until the stand-in ends.
        with open(os.path.join(d, "out.txt"), "w") as out:
            r = subprocess.run([sys.executable, tool, "--detach", "--image-port", "0", "--results-port", "0",
                                "--images", "1", "--report", report_path, "--ready-file", ready, "--timeout", "60"],
                               stdout=out, stderr=out, timeout=60)
        check(r.returncode == 0, f"detach: status {r.returncode}")
        with open(ready) as f:
            ports = json.load(f)
        images = socket.create_connection(("127.0.0.1", ports["image_port"]), timeout=30)
        results = socket.create_connection(("127.0.0.1", ports["results_port"]), timeout=30)
        check(read_exactly(images, SIZE) == generated(0, 1)[0], "detach: the image")
        results.sendall(frame([], 0.5))
        results.close()
        images.close()
        # The detached stand-in is no child of the test: its report's appearance is the one sign of its end.
        deadline = time.monotonic() + 30
        while not os.path.exists(report_path) and time.monotonic() < deadline:
            time.sleep(0.05)
        with open(report_path) as f:
            check(len(json.load(f)["results"]["frames"]) == 1, "detach: the frame in the report")

        taken = socket.socket()
        taken.bind(("127.0.0.1", 0))
        taken.listen(1)
        r = subprocess.run([sys.executable, tool, "--detach", "--image-port", str(taken.getsockname()[1]),
                            "--results-port", "0", "--report", report_path], capture_output=True, text=True,
                           timeout=60)
        taken.close()
        check(r.returncode == 2 and "cannot listen on 127.0.0.1:" in r.stderr,
              f"detach on a taken port: {r.returncode} {r.stderr!r}")


SCENARIOS = {
    "images_and_frames": test_images_and_frames,
    "streaming": test_streaming,
    "image_connection_lost": test_image_connection_lost,
    "image_files": test_image_files,
    "short_image": test_short_image,
    "results_closed_early": test_results_closed_early,
    "lock_step": test_lock_step,
    "failures": test_failures,
    "incomplete_frame": test_incomplete_frame,
    "both_absent": test_both_absent,
    "bounded_waits": test_bounded_waits,
    "detach": test_detach,
}


def main():
    if len(sys.argv) != 3 or sys.argv[2] not in SCENARIOS:
        sys.stderr.write(f"usage: {sys.argv[0]} TOOL SCENARIO, SCENARIO one of {', '.join(SCENARIOS)}\n")
        return 2
    SCENARIOS[sys.argv[2]](sys.argv[1])
    print(f"{len(failures)} failure(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
