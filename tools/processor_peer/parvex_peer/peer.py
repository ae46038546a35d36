"""The processor side of one transport connection."""

import argparse
import json
import queue
import socket
import struct
import sys
import threading
import time

from . import wire
from .memory import SparseMemory


class RequestTimeout(Exception):
    pass


class LinkClosed(Exception):
    pass


class Faults:
    """Ways to misbehave when answering the simulator's requests.

    answer_error   answer with status ERROR
    length_delta   add (or, negative, remove) that many bytes to the answer's data
    wrong_tag      answer with this tag instead of the request's
    delay          seconds to wait before answering (the reader goes on meanwhile)
    delay_count    how many answers the delay applies to, the first ones (0: every one)
    never_answer   drop the request
    close_after    close the connection once that many messages have come in (0: never)
    tags           tags the answer faults apply to (None: every tag)
    """

    def __init__(self, **knobs):
        self.answer_error = False
        self.length_delta = 0
        self.wrong_tag = None
        self.delay = 0.0
        self.delay_count = 0
        self._delayed = 0
        self.never_answer = False
        self.close_after = 0
        self.tags = None
        self.update(knobs)

    def update(self, knobs):
        for key, value in knobs.items():
            if not hasattr(self, key):
                raise ValueError(f"unknown fault knob {key!r}")
            setattr(self, key, value)

    def applies(self, tag):
        return self.tags is None or tag in self.tags


class JsonLog:
    """One JSON object per line, flushed per line, safe across threads. Without a stream nothing is built; callers
    on the hot path test `enabled` before they build an entry."""

    def __init__(self, stream):
        self._stream = stream
        self.enabled = stream is not None
        self._lock = threading.Lock()
        self._start = time.monotonic()

    def write(self, **entry):
        if not self.enabled:
            return
        entry = {"t": round(time.monotonic() - self._start, 6), **entry}
        line = json.dumps(entry, sort_keys=False)
        with self._lock:
            self._stream.write(line + "\n")
            self._stream.flush()


class Peer:
    """Full duplex: a reader thread answers every simulator request at once, also while one request of our own
    is open; our own requests go out one at a time."""

    def __init__(self, codec=None, log=None, faults=None, memory=None):
        self.codec = codec or wire.FastCodec()
        self.log = log or JsonLog(None)
        self.faults = faults or Faults()
        self.memory = memory if memory is not None else SparseMemory()
        self.sock = None
        self._listener = None
        self._send_lock = threading.Lock()
        self._request_lock = threading.Lock()
        self._answers = queue.Queue()
        self._awaiting_answer = False
        self._state = threading.Condition()
        self._received = {}        # tag -> number of simulator requests received
        self._incoming = 0
        self._closed = False       # the link is gone (either side)
        self._sock_closed = False  # our socket is closed
        self._reader = None
        self._timers = []
        self.protocol_errors = []
        self._handlers = {wire.BUS_ACCESS: self._serve_bus_access}
        # Messages and their bytes on the wire by kind: {"request": [count, bytes], "response": [count, bytes]}.
        self._sent = {"request": [0, 0], "response": [0, 0]}
        self._read = {"request": [0, 0], "response": [0, 0]}

    # --- connection -------------------------------------------------------------------------------------
    def listen(self, host, port):
        self._listener = socket.create_server((host, port))
        return self._listener.getsockname()[1]

    def adopt_listener(self, fd):
        self._listener = socket.socket(fileno=fd)
        return self._listener.getsockname()[1]

    def accept(self, timeout=None):
        self._listener.settimeout(timeout)
        sock, address = self._listener.accept()
        sock.settimeout(None)
        self._listener.close()
        self._attach(sock, address)

    def connect(self, host, port, timeout=10.0):
        deadline = time.monotonic() + timeout
        delay = 0.005
        while True:
            try:
                sock = socket.create_connection((host, port))
                break
            except OSError:
                if time.monotonic() >= deadline:
                    raise
                time.sleep(delay)
                delay = min(delay * 2, 0.2)
        self._attach(sock, (host, port))

    def _attach(self, sock, address):
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.sock = sock
        self._file = sock.makefile("rb")
        self.log.write(event="connected", peer=f"{address[0]}:{address[1]}")
        self._reader = threading.Thread(target=self._read_loop, name="peer-reader", daemon=True)
        self._reader.start()

    def close(self):
        with self._state:
            if self._sock_closed:
                return
            self._sock_closed = True
            was_open = not self._closed
            self._closed = True
            self._state.notify_all()
        for timer in self._timers:
            timer.cancel()
        try:
            self.sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.sock.close()
        self._answers.put(None)
        if was_open:
            self.log.write(event="closed", by="peer")

    @property
    def closed(self):
        with self._state:
            return self._closed

    def wait_closed(self, timeout=None):
        """Waits until the link is gone (either side); True when it is."""
        with self._state:
            return self._state.wait_for(lambda: self._closed, timeout)

    def join_reader(self, timeout=None):
        if self._reader is not None:
            self._reader.join(timeout)

    # --- sending ----------------------------------------------------------------------------------------
    def send(self, message):
        data = self.codec.encode(message)
        if self.log.enabled:
            self.log.write(dir="out", **message.describe())
        self.send_raw(data, log=False, kind=message.kind)

    def send_raw(self, data, log=True, kind=None):
        """Sends bytes as they are; `kind` ("request" or "response") counts them as one message of that kind."""
        if log and self.log.enabled:
            self.log.write(dir="out", kind="raw", data=bytes(data).hex())
        with self._send_lock:
            try:
                self.sock.sendall(data)
            except OSError as error:
                self.log.write(event="send_failed", error=str(error))
                return
            if kind is not None:
                counts = self._sent[kind]
                counts[0] += 1
                counts[1] += len(data)

    def traffic(self):
        """Messages and bytes so far: {"sent" and "received": {"request" and "response": [count, bytes]}}."""
        with self._send_lock:
            sent = {kind: list(counts) for kind, counts in self._sent.items()}
        with self._state:
            received = {kind: list(counts) for kind, counts in self._read.items()}
        return {"sent": sent, "received": received}

    # --- our own requests ---------------------------------------------------------------------------------
    def request(self, req, timeout=10.0, wait=True):
        """Sends `req`; returns its answer (a wire.Response). One request outstanding at a time."""
        with self._request_lock:
            if self.closed:
                raise LinkClosed("connection closed")
            while not self._answers.empty():
                self._answers.get_nowait()
            self._awaiting_answer = wait
            self.send(req)
            if not wait:
                return None
            try:
                answer = self._answers.get(timeout=timeout)
            except queue.Empty:
                raise RequestTimeout(f"no answer to tag {req.tag} within {timeout} s") from None
            finally:
                self._awaiting_answer = False
            if answer is None:
                raise LinkClosed("connection closed before the answer")
            return answer

    def bus_read(self, address, length, **kw):
        return self.request(wire.Request("READ", address, b"", bytes(length), wire.BUS_ACCESS), **kw)

    def bus_write(self, address, data, byte_enable=b"", **kw):
        return self.request(wire.Request("WRITE", address, byte_enable, data, wire.BUS_ACCESS), **kw)

    def sync(self, nanoseconds, **kw):
        return self.request(wire.Request("READ", 0, b"", struct.pack("<q", nanoseconds), wire.SYNC), **kw)

    def sw_event(self, processor, core, number, kind, sequence, **kw):
        data = struct.pack("<IIIBB", processor, core, number, kind, sequence)
        return self.request(wire.Request("READ", 0, b"", data, wire.SW_EVENT), **kw)

    def start_offset(self, nanoseconds, **kw):
        data = struct.pack("<q", nanoseconds)
        return self.request(wire.Request("READ", 0, b"", data, wire.APPLICATION_START_OFFSET), **kw)

    def wait_for_connection(self, **kw):
        return self.request(wire.Request("READ", 0, b"", bytes(4), wire.WAIT_FOR_CONNECTION), **kw)

    # --- the simulator's requests --------------------------------------------------------------------------
    def set_handler(self, tag, handler):
        """handler(request) -> wire.Response, or None to leave the request unanswered."""
        self._handlers[tag] = handler

    def received(self, tag):
        with self._state:
            return self._received.get(tag, 0)

    def wait_for(self, tag, count=1, timeout=10.0):
        """Waits until `count` simulator requests with `tag` have come in; False on time-out or close."""
        with self._state:
            return self._state.wait_for(lambda: self._received.get(tag, 0) >= count or self._closed, timeout) \
                and self._received.get(tag, 0) >= count

    def _serve_bus_access(self, req):
        if req.command == "WRITE":
            self.memory.write(req.address, req.data, req.byte_enable)
            return wire.Response("OK", req.data, req.tag)
        return wire.Response("OK", self.memory.read(req.address, len(req.data)), req.tag)

    def _answer(self, req):
        handler = self._handlers.get(req.tag)
        answer = handler(req) if handler else wire.Response("OK", req.data, req.tag)
        if answer is None:
            return
        faults = self.faults
        if faults.applies(req.tag):
            if faults.never_answer:
                self.log.write(event="not_answered", tag=req.tag)
                return
            if faults.answer_error:
                answer.status = "ERROR"
            if faults.length_delta > 0:
                answer.data += bytes(faults.length_delta)
            elif faults.length_delta < 0:
                answer.data = answer.data[:max(0, len(answer.data) + faults.length_delta)]
            if faults.wrong_tag is not None:
                answer.tag = faults.wrong_tag
            if faults.delay > 0 and (faults.delay_count == 0 or faults._delayed < faults.delay_count):
                faults._delayed += 1
                timer = threading.Timer(faults.delay, self._send_unless_closed, (answer,))
                timer.daemon = True
                self._timers.append(timer)
                timer.start()
                return
        self.send(answer)

    def _send_unless_closed(self, message):
        if not self.closed:
            self.send(message)

    def _read_loop(self):
        reader = wire.SocketReader(self._file)
        while True:
            try:
                if reader.at_eof():
                    if not self.closed:
                        self.log.write(event="closed", by="simulator")
                    break
                start = reader.consumed
                message = self.codec.decode_from(reader)
            except Exception as error:  # a broken stream ends the link whatever the cause
                if not self.closed:
                    self.log.write(event="read_error", error=f"{type(error).__name__}: {error}")
                break
            if self.log.enabled:
                self.log.write(dir="in", **message.describe())
            with self._state:
                self._incoming += 1
                incoming = self._incoming
                if message.kind == "request":
                    self._received[message.tag] = self._received.get(message.tag, 0) + 1
                counts = self._read[message.kind]
                counts[0] += 1
                counts[1] += reader.consumed - start
                self._state.notify_all()
            if message.kind == "response":
                if not self._awaiting_answer:
                    self.protocol_errors.append(f"unexpected response with tag {message.tag}")
                    self.log.write(event="protocol_error", error=self.protocol_errors[-1])
                else:
                    self._answers.put(message)
            else:
                self._answer(message)
            if self.faults.close_after and incoming >= self.faults.close_after:
                self.close()
                break
        with self._state:
            self._closed = True
            self._state.notify_all()
        self._answers.put(None)


def host_port(text):
    """A command line's HOST:PORT as (host, port); for argparse's type=."""
    host, _, port = text.rpartition(":")
    if not host or not port.isdigit() or not 0 <= int(port) <= 65535:
        raise argparse.ArgumentTypeError(f"expected HOST:PORT, got {text!r}")
    return host, int(port)


def stderr_note(text):
    sys.stderr.write(text + "\n")
    sys.stderr.flush()
