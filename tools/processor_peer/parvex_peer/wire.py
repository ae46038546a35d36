"""Wire format of the transport: one Avro record per message, messages back to back, no framing."""

import io
import os
import struct

import avro.errors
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


# The link's one schema, written out: a union index, then the branch's fields in schema order, enums and
# lengths as zig-zag varints, fixed fields raw (config/schemas/tlm_transport.avsc).
_COMMANDS = ("READ", "WRITE")
_STATUSES = ("OK", "ERROR")
_REQUEST_HEAD = {"READ": b"\x00\x00", "WRITE": b"\x00\x02"}  # union index 0, then the command
_RESPONSE_HEAD = {"OK": b"\x02\x00", "ERROR": b"\x02\x02"}  # union index 1, then the status
_ADDRESS = struct.Struct("<Q")
_TAG = struct.Struct("<I")
_SMALL_LENGTHS = [bytes((2 * n,)) for n in range(64)]
_MAX_VARINT_BYTES = 10  # a 64-bit value


def _length_bytes(n):
    if n < 64:
        return _SMALL_LENGTHS[n]
    out = bytearray()
    n <<= 1
    while n > 0x7F:
        out.append(n & 0x7F | 0x80)
        n >>= 7
    out.append(n)
    return bytes(out)


def _read_long(read):
    byte = read(1)[0]
    if byte < 0x80:
        return (byte >> 1) ^ -(byte & 1)
    n, shift = byte & 0x7F, 7
    for _ in range(_MAX_VARINT_BYTES - 1):
        byte = read(1)[0]
        n |= (byte & 0x7F) << shift
        if byte < 0x80:
            return (n >> 1) ^ -(n & 1)
        shift += 7
    raise avro.errors.InvalidAvroBinaryEncoding(f"variable-length integer longer than {_MAX_VARINT_BYTES} bytes")


def _read_symbol(read, symbols, what):
    position = _read_long(read)
    if not 0 <= position < len(symbols):
        raise avro.errors.SchemaResolutionException(f"{what} {position} out of range")
    return symbols[position]


def _read_bytes(read):
    n = _read_long(read)
    if n < 0:
        raise avro.errors.InvalidAvroBinaryEncoding(f"negative length {n}")
    return read(n) if n else b""


class FastCodec:
    """The same bytes as Codec over the link's schema, without python3-avro's per-datum validation and dispatch:
    a message costs a few microseconds each way where python3-avro takes tens. Errors are of the kinds
    python3-avro raises, except that a negative union index or enum position (which python3-avro counts from
    the end) and a varint longer than ten bytes are refused, as the simulator's own codec refuses them."""

    def encode(self, message):
        if message.kind == "request":
            head = _REQUEST_HEAD.get(message.command)
            if head is None or len(message.reserved) != 8:
                raise avro.errors.AvroTypeException(f"not a transport request: {message.describe()}")
            byte_enable, data = message.byte_enable, message.data
            return b"".join((head, _ADDRESS.pack(message.address & 0xFFFFFFFFFFFFFFFF),
                             _length_bytes(len(byte_enable)), byte_enable, _length_bytes(len(data)), data,
                             message.reserved, _TAG.pack(message.tag & 0xFFFFFFFF)))
        head = _RESPONSE_HEAD.get(message.status)
        if head is None or len(message.reserved) != 8:
            raise avro.errors.AvroTypeException(f"not a transport response: {message.describe()}")
        data = message.data
        return b"".join((head, _length_bytes(len(data)), data, message.reserved,
                         _TAG.pack(message.tag & 0xFFFFFFFF)))

    def decode_from(self, reader):
        """Reads exactly one message from `reader` (an object with read(n) -> bytes of length n)."""
        read = reader.read
        branch = _read_long(read)
        if branch == 0:
            command = _read_symbol(read, _COMMANDS, "command")
            address = _ADDRESS.unpack(read(8))[0]
            byte_enable = _read_bytes(read)
            data = _read_bytes(read)
            tail = read(12)
            return Request(command, address, byte_enable, data, _TAG.unpack_from(tail, 8)[0], tail[:8])
        if branch == 1:
            status = _read_symbol(read, _STATUSES, "status")
            data = _read_bytes(read)
            tail = read(12)
            return Response(status, data, _TAG.unpack_from(tail, 8)[0], tail[:8])
        raise avro.errors.SchemaResolutionException(f"union index {branch} out of range")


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
