"""Wire format of the transport: one Avro record per message, messages back to back, no framing."""

import io
import os
import struct

import avro.io
import avro.schema

# Tags of the co-simulation protocol.
BUS_ACCESS = 0
IRQ = 1
SYNC = 2
WAIT_FOR_CONNECTION = 3
START_OF_SIMULATION = 4
END_OF_SIMULATION = 5
SW_EVENT = 6
TIMESTAMP = 7
APPLICATION_START_OFFSET = 8

TAG_NAMES = {
    BUS_ACCESS: "BUS_ACCESS",
    IRQ: "IRQ",
    SYNC: "SYNC",
    WAIT_FOR_CONNECTION: "WAIT_FOR_CONNECTION",
    START_OF_SIMULATION: "START_OF_SIMULATION",
    END_OF_SIMULATION: "END_OF_SIMULATION",
    SW_EVENT: "SW_EVENT",
    TIMESTAMP: "TIMESTAMP",
    APPLICATION_START_OFFSET: "APPLICATION_START_OFFSET",
}

# Bound on any one bytes field we accept from the simulator; a longer length means a broken stream.
MAX_FIELD_BYTES = 64 * 1024 * 1024

DEFAULT_SCHEMA = os.path.normpath(
    os.path.join(os.path.dirname(__file__), "..", "..", "..", "config", "schemas", "tlm_transport.avsc"))


def load_schema(path=None):
    with open(path or DEFAULT_SCHEMA, encoding="utf-8") as f:
        return avro.schema.parse(f.read())


class Request:
    __slots__ = ("command", "address", "byte_enable", "data", "tag", "reserved")

    def __init__(self, command="READ", address=0, byte_enable=b"", data=b"", tag=0, reserved=bytes(8)):
        self.command = command
        self.address = address
        self.byte_enable = bytes(byte_enable)
        self.data = bytes(data)
        self.tag = tag
        self.reserved = bytes(reserved)

    kind = "request"

    def datum(self):
        return {
            "command": self.command,
            "address": struct.pack("<Q", self.address & 0xFFFFFFFFFFFFFFFF),
            "byte_enable": self.byte_enable,
            "data": self.data,
            "reserved": self.reserved,
            "tag": struct.pack("<I", self.tag & 0xFFFFFFFF),
        }

    def describe(self):
        return {
            "kind": "request",
            "tag": self.tag,
            "command": self.command,
            "address": self.address,
            "byte_enable": self.byte_enable.hex(),
            "data": self.data.hex(),
        }


class Response:
    __slots__ = ("status", "data", "tag", "reserved")

    def __init__(self, status="OK", data=b"", tag=0, reserved=bytes(8)):
        self.status = status
        self.data = bytes(data)
        self.tag = tag
        self.reserved = bytes(reserved)

    kind = "response"

    def datum(self):
        return {
            "status": self.status,
            "data": self.data,
            "reserved": self.reserved,
            "tag": struct.pack("<I", self.tag & 0xFFFFFFFF),
        }

    def describe(self):
        return {"kind": "response", "tag": self.tag, "status": self.status, "data": self.data.hex()}


def from_datum(message):
    """A decoded union value (a dict) as a Request or Response."""
    if "command" in message:
        return Request(message["command"], struct.unpack("<Q", message["address"])[0], message["byte_enable"],
                       message["data"], struct.unpack("<I", message["tag"])[0], message["reserved"])
    return Response(message["status"], message["data"], struct.unpack("<I", message["tag"])[0],
                    message["reserved"])


class Codec:
    def __init__(self, schema=None):
        self.schema = schema or load_schema()
        self._writer = avro.io.DatumWriter(self.schema)
        self._reader = avro.io.DatumReader(self.schema)

    def encode(self, message):
        out = io.BytesIO()
        self._writer.write({"message": message.datum()}, avro.io.BinaryEncoder(out))
        return out.getvalue()

    def decode_from(self, reader):
        """Reads exactly one message from `reader` (an object with read(n) -> bytes of length n)."""
        return from_datum(self._reader.read(avro.io.BinaryDecoder(reader))["message"])


class StreamClosed(Exception):
    """The other side closed the connection at a message boundary."""


class SocketReader:
    """read(n) over a socket file that either returns n bytes or raises (EOF inside a message)."""

    def __init__(self, raw):
        self._raw = raw
        self.consumed = 0  # bytes read so far

    def at_eof(self):
        return self._raw.peek(1) == b""

    def read(self, n):
        if n < 0 or n > MAX_FIELD_BYTES:
            raise avro.errors.InvalidAvroBinaryEncoding(f"field length {n} out of bounds")
        data = self._raw.read(n)
        if len(data) != n:
            raise EOFError(f"connection closed inside a message ({len(data)} of {n} bytes)")
        self.consumed += n
        return data
