#!/usr/bin/env python3
"""Stand-in for the image client that the simulator's image pipeline talks to.

Listens on two loopback TCP ports; the simulator connects to both while it builds the platform, so start this
first. On the image port (default 5015) it streams images of width x height bytes back to back, with no
header, the way a camera does: the first byte goes out as soon as the simulator has connected, each image as
soon as the socket takes it, one image at a time (it never holds more than two). The simulator waits for each
image it needs, with its simulated time standing still, so the images go on until the simulator closes the
connection at the end of its run; with --images N it sends N and then keeps the connection open until the
simulator closes it (the simulator takes a closed image connection for a failed image client). On the results
port (default 5016), on a thread of its own, it reads, per frame, a 32-bit little-endian line count n, n line
records of 16 bytes and an 8-byte little-endian IEEE 754 double (the frame's duration in seconds), until the
simulator closes the connection, and writes what it read to a JSON report: per frame the line count, each
line record as hex bytes ("lines") and decoded as the embedded software lays it out, four little-endian
signed 32-bit numbers: x and y of the row's first brightest point, x and y of its first darkest point
("points"), and the duration.

With --lock-step it sends image k + 1 only once it has read the results of frame k. That cannot work with
this simulator, which needs image k + 1 before it can finish frame k: the run then waits, the simulator warns
after 10 s that it waits for the image, and the stop file `sc_stop` ends the run. It is kept to show that.

Images come from --image files (each exactly width x height bytes, sent once each in order), or are
generated: with g = random.Random(seed), image i (from 0) is the result of the (i + 1)-th call
g.randbytes(width * height).

Modes for the simulator's failure paths:
  --absent images|results   do not listen on that port (the simulator finds no image client there)
  --short-image BYTES       after the full images (a number of them: --images or --image), send only BYTES
                            of one more image (the start of the next generated image, or of the first file),
                            then close the image connection (0: close it right after the full images)
  --close-results-after K   close the results connection after K complete frames (0: right after accepting)

With --ready-file the chosen ports are written there as JSON ({"image_port": .., "results_port": ..}, null
for an absent port) once both ports listen; port 0 lets the system choose. With --detach the command returns
once both ports listen and the stand-in goes on in the background. --sent-images FILE keeps there the whole
images that went out, back to back; those of the images still in the sockets when the simulator ended
included.
Exit status: 0 when done, 1 when it did not get what it was asked for: a connection was lost (reset, or the
images could not all be sent) before the simulator ended its run, or, with a number of images, fewer frames
came in than whole images went out (or than --close-results-after), 2 on bad arguments
or image files or a port it cannot listen on, 3 when --timeout ran out or the simulator did not connect within
--accept-timeout. The report is written in every one of these cases; on a failure the reason goes to standard
error as the last line ("image_client: " and the reason) and into the report's "error".
"""
import argparse
import json
import os
import random
import socket
import struct
import sys
import threading
import time

# The stand-ins' own modules leave no bytecode caches beside them, in the sources or an installed tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

import standin  # noqa: E402

RECORD_SIZE = 16


def parse_arguments(argv):
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--host", default="127.0.0.1", help="address to listen on (default 127.0.0.1)")
    p.add_argument("--image-port", type=int, default=5015, help="port the images go out on (default 5015)")
    p.add_argument("--results-port", type=int, default=5016, help="port the results come in on (default 5016)")
    p.add_argument("--width", type=int, default=320, help="pixels per image row (default 320)")
    p.add_argument("--height", type=int, default=240, help="rows per image (default 240)")
    p.add_argument("--image", action="append", default=[], metavar="FILE",
                   help="send this file as one image (repeatable; replaces the generated images)")
    p.add_argument("--images", type=int, default=None, metavar="N",
                   help="send N generated images, then keep the connection open (default: images until the "
                        "simulator closes the connection)")
    p.add_argument("--seed", type=int, default=0, help="seed of the generated images (default 0)")
    p.add_argument("--irregular", action="store_true",
                   help="send the image stream in pieces of irregular sizes that ignore image boundaries")
    p.add_argument("--chunk-seed", type=int, default=1, help="seed of the piece sizes (default 1)")
    p.add_argument("--lock-step", action="store_true",
                   help="send each image after the first only once the previous frame's results are in (the "
                        "simulator then waits for the image until the stop file ends the run)")
    p.add_argument("--short-image", type=int, default=None, metavar="BYTES")
    p.add_argument("--close-results-after", type=int, default=None, metavar="K")
    p.add_argument("--absent", action="append", choices=("images", "results"), default=[])
    p.add_argument("--report", default="image_client_report.json", metavar="FILE",
                   help="the JSON report, written at the end (default image_client_report.json)")
    p.add_argument("--sent-images", metavar="FILE",
                   help="write the whole images sent there, back to back (for frame_pictures.py)")
    p.add_argument("--ready-file", default=None, metavar="FILE")
    p.add_argument("--accept-timeout", type=float, default=60.0, metavar="SECONDS",
                   help="give up when the simulator has not connected within this long (default 60; 0: no bound)")
    p.add_argument("--timeout", type=float, default=600.0, metavar="SECONDS",
                   help="give up after this long in all (default 600; 0: no bound)")
    p.add_argument("--detach", action="store_true",
                   help="return once both ports listen and go on in the background")
    args = p.parse_args(argv)
    if args.width <= 0 or args.height <= 0:
        p.error("--width and --height must be positive")
    if args.images is not None and args.images < 0:
        p.error("--images must not be negative")
    size = args.width * args.height
    if args.short_image is not None and not 0 <= args.short_image < size:
        p.error(f"--short-image must lie in 0..{size - 1}")
    if args.close_results_after is not None and args.close_results_after < 0:
        p.error("--close-results-after must not be negative")
    if args.lock_step and "results" in args.absent:
        p.error("--lock-step needs the results port")
    if args.short_image is not None and args.images is None and not args.image:
        p.error("--short-image needs a number of images (--images or --image)")
    return args


def refuse(message):
    print(f"image_client: {message}", file=sys.stderr)
    sys.exit(2)


def check_image_files(args):
    """Refuses, before anything listens, image files that cannot be read or do not hold one image."""
    size = args.width * args.height
    for path in args.image:
        try:
            with open(path, "rb") as f:
                held = os.fstat(f.fileno()).st_size
        except OSError as e:
            refuse(f"cannot read {path}: {e.strerror}")
        if held != size:
            refuse(f"{path} holds {held} bytes, an image is {size}")


def read_image_file(path):
    with open(path, "rb") as f:
        return f.read()


def produce_images(args):
    """The full images in order, one at a time, then the short image's bytes (None when there is none): the
    start of what would have been the next image."""
    size = args.width * args.height
    short = None
    if args.image:
        for path in args.image:
            yield read_image_file(path)
        if args.short_image is not None:
            short = read_image_file(args.image[0])[: args.short_image]
    else:
        generator = random.Random(args.seed)
        k = 0
        while args.images is None or k < args.images:
            yield generator.randbytes(size)
            k += 1
        if args.short_image is not None:
            short = generator.randbytes(size)[: args.short_image]
    yield short


def listen(host, port):
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind((host, port))
    s.listen(1)
    return s


def accept(listener, timeout):
    listener.settimeout(timeout if timeout > 0 else None)
    try:
        conn, _ = listener.accept()
    finally:
        listener.close()
    conn.settimeout(None)
    conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    return conn


class Pieces:
    """Cuts the image stream into the pieces it is sent in: whole images, or with --irregular pieces of
    irregular sizes that ignore image boundaries. It holds back less than one piece."""

    SIZES = (1, 2, 3, 15, 100, 767, 1000, 4096, 20000, 76801)

    def __init__(self, irregular, chunk_seed):
        self.sizes = random.Random(chunk_seed) if irregular else None
        self.pending = b""
        self.next_size = self.sizes.choice(self.SIZES) if self.sizes else 0

    def feed(self, data):
        """The pieces that are complete once `data` follows what came before."""
        if not self.sizes:
            yield data
            return
        self.pending += data
        while len(self.pending) >= self.next_size:
            piece, self.pending = self.pending[: self.next_size], self.pending[self.next_size:]
            self.next_size = self.sizes.choice(self.SIZES)
            yield piece

    def flush(self):
        """What is held back, as the last piece of a stream that ends or waits here."""
        if self.pending:
            yield self.pending
        self.pending = b""


class Progress:
    """The frames read on the results connection, for the image side to wait on."""

    def __init__(self):
        self.condition = threading.Condition()
        self.frames = 0
        self.over = False
        self.results = None  # the results connection, once accepted

    def frame_read(self):
        with self.condition:
            self.frames += 1
            self.condition.notify_all()

    def end(self):
        with self.condition:
            self.over = True
            self.condition.notify_all()

    def wait_for_frames(self, n):
        """True once n frames are read; False when the results connection ended first."""
        with self.condition:
            self.condition.wait_for(lambda: self.frames >= n or self.over)
            return self.frames >= n

    def results_closed(self):
        """Whether the simulator has closed the results connection: it was read to its end, or its end has
        arrived and is still to be read."""
        with self.condition:
            if self.over:
                return True
            conn = self.results
        if conn is None:
            return False
        try:
            state = conn.getsockopt(socket.IPPROTO_TCP, socket.TCP_INFO, 1)[0]
        except OSError:
            # Closed by the reader, which has just read it to its end.
            return True
        return state in PEER_CLOSED_STATES


def wait_for_close(conn):
    """Returns once the simulator closes the connection (it never sends on it); a reset raises OSError."""
    while conn.recv(4096):
        pass


# TCP states of a connection whose peer has closed its side (Linux's numbering in struct tcp_info).
PEER_CLOSED_STATES = {6, 7, 8, 9, 11}  # TIME_WAIT, CLOSE, CLOSE_WAIT, LAST_ACK, CLOSING


def serve_images(listener, args, report, progress, sent_file):
    images = produce_images(args)
    # Made before the simulator comes, so that the first byte goes out as soon as it has connected.
    image = next(images)
    try:
        conn = accept(listener, args.accept_timeout)
    except socket.timeout:
        report["error"] = f"accept: no connection within {args.accept_timeout:g} s"
        return
    except OSError as e:
        report["error"] = f"accept: {e}"
        return
    report["connected"] = True
    size = args.width * args.height
    pieces = Pieces(args.irregular, args.chunk_seed)
    made = 0

    def send(data):
        for piece in data:
            conn.sendall(piece)
            report["bytes_sent"] += len(piece)
        report["images_sent"] = min(report["bytes_sent"] // size, made)
        report["short_image_bytes"] = report["bytes_sent"] - report["images_sent"] * size

    try:
        # Full images, then the short image or None.
        while image is not None and len(image) == size:
            if args.lock_step and made > 0 and not progress.wait_for_frames(made):
                # Endless images end with the run, which has closed the results connection.
                if args.images is not None or args.image:
                    report["error"] = f"lock-step: the results ended after {progress.frames} frames"
                image = None
                break
            made += 1
            if sent_file:
                sent_file.write(image)
            send(pieces.feed(image))
            # In lock-step the next image waits for results that need this one whole.
            if args.lock_step:
                send(pieces.flush())
            image = next(images)
        if image:
            send(pieces.feed(image))
        send(pieces.flush())
        # A short image ends with the connection's close; otherwise the simulator ends the link.
        if args.short_image is None:
            wait_for_close(conn)
    except OSError as e:
        # Endless images end with the simulator's run. As it ends, the simulator closes the results connection
        # before the image connection, so a failed send that finds the results connection open is no end.
        endless = args.images is None and not args.image
        if not (endless and progress.results_closed()):
            report["error"] = f"send: {e}"
    finally:
        try:
            conn.shutdown(socket.SHUT_WR)
        except OSError:
            pass
        conn.close()
        if sent_file:
            # Only whole images that went out.
            sent_file.truncate(report["images_sent"] * size)
            sent_file.close()


def read_exactly(conn, n):
    """Reads n bytes; fewer only when the stream ends first."""
    chunks = []
    while n > 0:
        chunk = conn.recv(min(n, 1 << 20))
        if not chunk:
            break
        chunks.append(chunk)
        n -= len(chunk)
    return b"".join(chunks)


def read_results(listener, args, report, progress):
    try:
        conn = accept(listener, args.accept_timeout)
    except socket.timeout:
        report["error"] = f"accept: no connection within {args.accept_timeout:g} s"
        progress.end()
        return
    except OSError as e:
        report["error"] = f"accept: {e}"
        progress.end()
        return
    report["connected"] = True
    with progress.condition:
        progress.results = conn
    frames = report["frames"]
    try:
        while args.close_results_after is None or len(frames) < args.close_results_after:
            head = read_exactly(conn, 4)
            if not head:
                return
            if len(head) < 4:
                report["incomplete_bytes"] = len(head)
                return
            (count,) = struct.unpack("<I", head)
            lines = []
            points = []
            partial = len(head)
            for _ in range(count):
                record = read_exactly(conn, RECORD_SIZE)
                partial += len(record)
                if len(record) < RECORD_SIZE:
                    report["incomplete_bytes"] = partial
                    return
                lines.append(record.hex())
                points.append(list(struct.unpack("<iiii", record)))
            tail = read_exactly(conn, 8)
            if len(tail) < 8:
                report["incomplete_bytes"] = partial + len(tail)
                return
            (duration,) = struct.unpack("<d", tail)
            frames.append({"count": count, "lines": lines, "points": points, "duration": duration})
            progress.frame_read()
        report["closed_early"] = True
    except OSError as e:
        report["error"] = f"receive: {e}"
    finally:
        conn.close()
        progress.end()


def failure(report, args):
    """The exit status and, for a failure, its reason: (0, None) when the stand-in got what it was asked for:
    with a number of images, every image out and a frame of results for each; with images until the simulator
    closes, both connections kept until it closed them."""
    if report["timed_out"]:
        return 3, f"timed out: the run did not end within {args.timeout:g} s"
    never_connected = [side for side in ("images", "results")
                       if (report[side]["error"] or "").startswith("accept: no connection")]
    if never_connected:
        return 3, f"the simulator did not connect ({', '.join(never_connected)}) within {args.accept_timeout:g} s"
    images, results = report["images"], report["results"]
    frames = len(results["frames"])
    if args.images is None and not args.image:
        # The run decides how many images it takes and how many frames it shows.
        asked, wanted = "", None
    else:
        sent = 0 if "images" in args.absent else len(args.image) if args.image else args.images
        asked = f" of {sent}"
        wanted = 0 if "results" in args.absent else sent
        if args.close_results_after is not None:
            wanted = min(wanted, args.close_results_after)
    reasons = []
    if images["error"]:
        reasons.append(f"the image connection failed after {images['images_sent']}{asked} images were sent "
                       f"({images['error']})")
    if results["error"]:
        of = f" of {wanted}" if wanted is not None else ""
        reasons.append(f"the results connection failed after {frames}{of} frames ({results['error']})")
    elif wanted is not None and frames < wanted:
        part = f", and {results['incomplete_bytes']} bytes of one more," if results["incomplete_bytes"] else ""
        reasons.append(f"{frames} of {wanted} frames came in{part} before the simulator closed the results "
                       f"connection")
    return (1, "; ".join(reasons)) if reasons else (0, None)


def main(argv):
    args = parse_arguments(argv)
    check_image_files(args)
    sent_file = None
    if args.sent_images:
        try:
            sent_file = open(args.sent_images, "wb")
        except OSError as e:
            refuse(f"cannot write {args.sent_images}: {e.strerror}")
    if args.detach:
        standin.detach()

    report = {
        "images": {"connected": False, "images_sent": 0, "bytes_sent": 0, "short_image_bytes": 0, "error": None},
        "results": {"connected": False, "frames": [], "incomplete_bytes": 0, "closed_early": False, "error": None},
        "timed_out": False,
        "error": None,
    }
    listeners = {}
    for side, port in (("images", args.image_port), ("results", args.results_port)):
        if side in args.absent:
            listeners[side] = None
            continue
        try:
            listeners[side] = listen(args.host, port)
        except OSError as e:
            print(f"image_client: cannot listen on {args.host}:{port}: {e.strerror}", file=sys.stderr)
            return 2
    image_listener, results_listener = listeners["images"], listeners["results"]

    ports = {
        "image_port": image_listener.getsockname()[1] if image_listener else None,
        "results_port": results_listener.getsockname()[1] if results_listener else None,
    }
    if args.ready_file:
        standin.write_json(args.ready_file, ports)
    print(f"image client ready: image port {ports['image_port']}, results port {ports['results_port']}", flush=True)
    standin.listening()

    workers = []
    progress = Progress()
    if image_listener:
        workers.append(threading.Thread(target=serve_images, daemon=True,
                                        args=(image_listener, args, report["images"], progress, sent_file)))
    if results_listener:
        workers.append(threading.Thread(target=read_results, daemon=True,
                                        args=(results_listener, args, report["results"], progress)))
    else:
        progress.end()
    for w in workers:
        w.start()
    deadline = time.monotonic() + args.timeout if args.timeout > 0 else None
    for w in workers:
        w.join(None if deadline is None else max(0.0, deadline - time.monotonic()))
        if w.is_alive():
            report["timed_out"] = True
            break
    # The workers may still be changing the report when the time ran out.
    report = json.loads(json.dumps(report))
    status, report["error"] = failure(report, args)
    standin.write_json(args.report, report)
    if report["error"]:
        print(f"image_client: {report['error']}", file=sys.stderr)
    if report["timed_out"]:
        sys.stdout.flush()
        sys.stderr.flush()
        os._exit(status)
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
