"""The processor link's example session, played against the simulator on the shipped configuration with the
page's own hand-written codec: the test listens where the platform connects, sends the peer's requests of the
page's session one at a time (each once the previous is answered), answers the simulator's requests as the
page does (the DDR from a memory of its own, everything else with the request's data sent back), and ends the
run with the stop file. Every message that crosses the link but the timestamps must be the page's, byte for
byte and in the page's order; the timestamps must decode as the page says; the session's simulated time must
be what the page's latency table adds up to, and the figure the page gives. No image client listens: the
image pipeline plays no part beyond `reception0`'s first word.

Usage: link_session.py PAGE SIMULATOR CONFIG_DIR PRINT_PLATFORM_TABLES
"""
import json
import os
import queue
import re
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import threading

import doc_text

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "system"))
import fixed_ports  # noqa: E402
from failures import Failures  # noqa: E402

PORT = 1026
WAIT = 20.0  # seconds for any one message
DDR_WORDS = {0x1000: bytes.fromhex("0DF0FECA")}  # what the test's DDR holds
COUNTS = {"nine": 9, "ten": 10, "eleven": 11, "twelve": 12, "thirteen": 13}


class Link:
    """The peer's side: a reader thread that records every message, answers the simulator's requests at once
    and hands the answers to the peer's own requests over."""

    def __init__(self, connection, codec):
        self.connection = connection
        self.codec = codec
        self.file = connection.makefile("rb")
        self.lock = threading.Lock()
        self.transcript = []  # (who, kind, bytes) in the order they crossed
        self.timestamps = []  # (value, before the start)
        self.answers = queue.Queue()
        self.started = threading.Event()
        self.ended = threading.Event()
        self.closed = threading.Event()
        self.error = None
        threading.Thread(target=self.read_loop, daemon=True).start()

    def send(self, who, kind, data):
        with self.lock:
            self.transcript.append((who, kind, data))
            self.connection.sendall(data)

    def read_loop(self):
        try:
            while True:
                raw = bytearray()

                def exactly(n):
                    data = self.file.read(n)
                    if len(data) != n:
                        raise EOFError
                    raw.extend(data)
                    return data

                try:
                    message = self.codec["read_message"](exactly)
                except EOFError:
                    if raw:
                        self.error = "the connection closed inside a message"
                    return
                if message["kind"] == "answer":
                    with self.lock:
                        self.transcript.append(("sim", "answer", bytes(raw)))
                    self.answers.put(message)
                    continue
                if message["tag"] == 7:
                    self.timestamps.append((struct.unpack("<q", message["data"])[0], not self.started.is_set()))
                else:
                    with self.lock:
                        self.transcript.append(("sim", "request", bytes(raw)))
                data = message["data"]
                if message["tag"] == 0 and message["command"] == "READ":
                    data = DDR_WORDS.get(message["address"], bytes(len(data)))
                answer = self.codec["encode_answer"](message["tag"], data)
                if message["tag"] == 7:
                    with self.lock:
                        self.connection.sendall(answer)
                else:
                    self.send("peer", "answer", answer)
                if message["tag"] == 4:
                    self.started.set()
                if message["tag"] == 5:
                    self.ended.set()
        except OSError as e:
            self.error = f"the connection failed: {e}"
        finally:
            self.closed.set()


def latency_ns(text, tables, address):
    """The page's latency of a 4-byte access at `address`, from its latency table."""
    rows = doc_text.table(text, "Access of 4 bytes", "Simulated time")["rows"]

    def row(*words):
        found = [r for r in rows if all(w in r[0] for w in words)]
        if len(found) != 1:
            raise SystemExit(f"FAIL: {len(found)} rows of the latency table name {words}")
        return doc_text.number(found[0][1])

    window = {w["name"]: w for w in tables}
    if address <= window["soc_ddr"]["high"]:
        return row("DDR")
    if window["processor_fifo_adapter1"]["base"] <= address <= window["processor_fifo_adapter1"]["high"]:
        return row("`FIFO_DATA`") if address % 16 == 0 else row("the other registers")
    for name, words in (("register_adapter0", ("register adapter",)), ("simulation_helper0", ("simulation helper",)),
                        ("pic0", ("interrupt controller",))):
        if window[name]["base"] <= address <= window[name]["high"]:
            return row(*words)
    raise SystemExit(f"FAIL: no row of the latency table for address {address:#x}")


def main(page, simulator, config, tables_program):
    failures = Failures(at_once=True)
    text = doc_text.read(page)
    codec = doc_text.python_block(text, "read_message")
    expected = [(m["who"], m["kind"], m["bytes"]) for m in doc_text.messages(text)]
    # The session ends with the end of simulation; what follows it on the page are examples outside the session.
    end = next(i for i, m in enumerate(doc_text.messages(text)) if m["who"] == "sim" and m["kind"] == "request"
               and m["bytes"][-4:] == struct.pack("<I", 5))
    session = [m for m in expected[:end + 2] if not (m[1] == "request" and m[2][-4:] == struct.pack("<I", 7))
               and not (m[1] == "answer" and m[2][-4:] == struct.pack("<I", 7))]
    requests = [m[2] for m in session if m[0] == "peer" and m[1] == "request"]

    fixed_ports.require_free()
    work = tempfile.mkdtemp(prefix="link_session_")
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", PORT))
    listener.listen(1)
    listener.settimeout(WAIT)
    run_dir = os.path.join(work, "config")
    shutil.copytree(config, run_dir, ignore=shutil.ignore_patterns("log.txt", "end_of_simulation", "sc_stop"))
    sim = subprocess.Popen([simulator], cwd=run_dir, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                           env=dict(os.environ, SYSTEMC_DISABLE_COPYRIGHT_MESSAGE="1"))
    output = []
    reader = threading.Thread(target=lambda: output.append(sim.stdout.read()), daemon=True)
    reader.start()
    try:
        connection, _ = listener.accept()
        link = Link(connection, codec)
        failures.check(link.started.wait(WAIT), "no start of simulation came")
        for request in requests:
            link.send("peer", "request", request)
            try:
                link.answers.get(timeout=WAIT)
            except queue.Empty:
                failures.append(f"no answer to {request.hex()}")
                break
        open(os.path.join(run_dir, "sc_stop"), "w").close()
        failures.check(link.ended.wait(WAIT), "no end of simulation came after the stop file")
        failures.check(link.closed.wait(WAIT), "the simulator did not close the link after the end")
        status = sim.wait(WAIT)
    finally:
        if sim.poll() is None:
            sim.kill()
            sim.wait(10)
        listener.close()
    reader.join(WAIT)
    console = output[0].decode(errors="replace") if output else ""
    try:
        failures.check(status == 0, f"simulator exit status {status}")
        failures.check(link.error is None, f"link: {link.error}")
        got = link.transcript
        for i in range(max(len(got), len(session))):
            want = session[i] if i < len(session) else None
            have = got[i] if i < len(got) else None
            if want != have:
                failures.append(f"message {i} of the session: the page has {want and (want[0], want[1], want[2].hex())}, "
                                f"the link carried {have and (have[0], have[1], have[2].hex())}")
                break
        for value, before_start in link.timestamps:
            failures.check(value == 0 or not before_start, f"a timestamp of {value} ns before the start")
        failures.check(bool(link.timestamps), "no timestamp came")

        # The page's figures: the latency table over the session's accesses, the syncs, and end_of_simulation.
        platform = platform_tables(tables_program)
        tables = platform["addressable_components"]
        failures.check(f"TCP client to **127.0.0.1, port {platform['services']['processor']}**" in text,
                       f"the page does not give the platform's port {platform['services']['processor']}")
        syncs = sum(struct.unpack("<q", r[-20:-12])[0] for r in requests if r[-4:] == struct.pack("<I", 2))
        accesses = [r for r in requests if r[-4:] == bytes(4)]
        bus = sum(latency_ns(text, tables, struct.unpack("<Q", r[2:10])[0]) for r in accesses)
        stated = re.search(r"The session's simulated time is (\d+) ns: the two syncs \((\d+) ns\) and the (\w+) bus "
                           r"accesses \((\d+) ns", text)
        failures.check(stated is not None, "the page does not state the session's simulated time")
        if stated:
            count = COUNTS.get(stated.group(3))
            failures.check((int(stated.group(1)), int(stated.group(2)), count, int(stated.group(4)))
                           == (syncs + bus, syncs, len(accesses), bus),
                           f"the page states {stated.group(0)}; the syncs add up to {syncs} ns, the "
                           f"{len(accesses)} accesses of the table to {bus} ns")
        with open(os.path.join(run_dir, "end_of_simulation")) as f:
            end_ps = f.read()
        failures.check(end_ps == str((syncs + bus) * 1000), f"end_of_simulation holds {end_ps!r}")
        failures.check("Hi!\n" in console, "the printed text is not on the console")
        failures.check(os.path.exists(os.path.join(run_dir, "debug_ready")), "no debug-ready file")
        failures.check("unimplemented!" not in console and "ERROR: transport" not in console,
                       "the simulator reports a fault of the link")
        if failures:
            print(console[-3000:])
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return failures.report()


def platform_tables(program):
    """The platform's own tables."""
    out = subprocess.run([program], capture_output=True, text=True, check=True, timeout=60).stdout
    return json.loads(out)


if __name__ == "__main__":
    sys.exit(main(*[os.path.abspath(a) for a in sys.argv[1:5]]))
