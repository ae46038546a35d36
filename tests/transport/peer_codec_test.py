"""The processor-peer stand-in's own codec (wire.FastCodec) against python3-avro (wire.Codec), through the reader
the peer decodes with: the same bytes for seeded random messages and for the edge values of every field, the
same fields decoded from either codec's bytes, the documented layouts, and the same kind of error for
truncated, over-long and out-of-range input.

usage: peer_codec_test.py PEER_SCRIPT
"""

import io
import os
import random
import sys

import avro.errors
import avro.io

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from transport_crosscheck import random_message  # noqa: E402

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what)


def fields(message):
    return (message.kind,) + tuple(getattr(message, name) for name in message.__slots__)


def reader_over(wire, data):
    return wire.SocketReader(io.BufferedReader(io.BytesIO(data)))


def decode_all(wire, codec, data):
    """The fields of every message in `data`, or the error that stopped the decoding."""
    reader = reader_over(wire, data)
    out = []
    try:
        while not reader.at_eof():
            out.append(fields(codec.decode_from(reader)))
    except Exception as error:  # whatever the decoder raises is the finding
        return f"{type(error).__name__} after {len(out)} messages"
    return out


def error_kind(wire, codec, data):
    """The class of the error that decoding one message from `data` raises, None when it decodes."""
    try:
        codec.decode_from(reader_over(wire, data))
    except Exception as error:  # whatever the decoder raises is the finding
        return type(error)
    return None


def avro_long(value):
    out = io.BytesIO()
    avro.io.BinaryEncoder(out).write_long(value)
    return out.getvalue()


def random_messages(wire, seed):
    rng = random.Random(seed)
    return [wire.from_datum(random_message(rng)) for _ in range(400)]


def edge_messages(wire):
    """Every field at the values where its encoding changes shape: lengths at the varint steps (1 byte below 64,
    2 below 8192, 3 below 2**20), addresses and tags at their extremes, every enum symbol, reserved not zero."""
    lengths = [0, 1, 63, 64, 8191, 8192, 2**20 - 1, 2**20]
    messages = []
    for n in lengths:
        data = bytes(range(256)) * (n // 256) + bytes(range(n % 256))
        messages.append(wire.Request("WRITE", 0x10000000, data[:64], data, 0))
        messages.append(wire.Response("ERROR", data, 7))
    for address in (0, 1, 0xA4000000, 2**63, 2**64 - 1):
        for tag in (0, 8, 9, 2**31, 2**32 - 1):
            messages.append(wire.Request("READ", address, b"", bytes(4), tag, reserved=b"\xff" * 8))
            messages.append(wire.Response("OK", b"", tag, reserved=bytes(range(8))))
    return messages


def main(peer_script):
    sys.path.insert(0, os.path.dirname(os.path.abspath(peer_script)))
    from parvex_peer import wire

    fast, reference = wire.FastCodec(), wire.Codec()

    # Both ways on seeded random messages and on the edge values, as one stream of back-to-back messages.
    cases = [(f"seed {seed}", random_messages(wire, seed)) for seed in (1, 2, 3)]
    for name, messages in cases + [("edge values", edge_messages(wire))]:
        fast_bytes = b"".join(fast.encode(m) for m in messages)
        reference_bytes = b"".join(reference.encode(m) for m in messages)
        check(fast_bytes == reference_bytes, f"{name}: encodings differ")
        expected = [fields(m) for m in messages]
        check(decode_all(wire, fast, reference_bytes) == expected,
              f"{name}: python3-avro's bytes decoded to other fields")
        check(decode_all(wire, reference, fast_bytes) == expected,
              f"{name}: python3-avro decoded the fast codec's bytes to other fields")

    # The documented layouts.
    layouts = [
        (wire.Request("READ", 0xA4000000, b"", bytes(4), 7),
         "00" "00" "000000a400000000" "00" "0800000000" "0000000000000000" "07000000"),
        (wire.Response("OK", bytes.fromhex("78563412"), 7),
         "02" "00" "0878563412" "0000000000000000" "07000000"),
        (wire.Request("WRITE", 0x10000000, b"", bytes(100), 0),
         "00" "02" "0000001000000000" "00" "c801" + "00" * 100 + "0000000000000000" "00000000"),
    ]
    for message, layout in layouts:
        check(fast.encode(message).hex() == layout, f"layout of {message.describe()}")

    # Malformed input: (what, bytes, error both codecs raise).
    request = fast.encode(wire.Request("WRITE", 0x10000000, b"\xff\x00", bytes(70), 3))
    response = fast.encode(wire.Response("ERROR", bytes(200), 3))
    head = bytes.fromhex("0000" "0000001000000000")  # request, READ, address; the byte-enable length follows
    malformed = [(f"request cut after {n} of {len(request)} bytes", request[:n], EOFError)
                 for n in range(len(request))]
    malformed += [(f"response cut after {n} of {len(response)} bytes", response[:n], EOFError)
                  for n in range(len(response))]
    malformed += [
        ("length over the bound", head + avro_long(wire.MAX_FIELD_BYTES + 1), avro.errors.InvalidAvroBinaryEncoding),
        ("negative length", head + b"\x01", avro.errors.InvalidAvroBinaryEncoding),
        ("length varint of 11 bytes", head + b"\xfe" * 10 + b"\x01", avro.errors.InvalidAvroBinaryEncoding),
        ("union index 2", b"\x04" + response[1:], avro.errors.SchemaResolutionException),
        ("command 2", b"\x00\x04" + request[2:], avro.errors.SchemaResolutionException),
        ("status 2", b"\x02\x04" + response[2:], avro.errors.SchemaResolutionException),
    ]
    for what, data, kind in malformed:
        got = (error_kind(wire, fast, data), error_kind(wire, reference, data))
        check(got == (kind, kind), f"{what}: fast codec {got[0]}, python3-avro {got[1]}, expected {kind}")

    # python3-avro counts a negative union index or enum position from the end and takes a varint of any length;
    # like the simulator, the stand-in refuses them.
    for what, data, kind in [
        ("union index -1", b"\x01" + response[1:], avro.errors.SchemaResolutionException),
        ("command -1", b"\x00\x01" + request[2:], avro.errors.SchemaResolutionException),
        ("status -1", b"\x02\x01" + response[2:], avro.errors.SchemaResolutionException),
        ("byte-enable length 0 in 11 bytes", head + b"\x80" * 10 + b"\x00" + request[13:],
         avro.errors.InvalidAvroBinaryEncoding),
    ]:
        got = error_kind(wire, fast, data)
        check(got is kind, f"{what}: {got}, expected {kind}")

    # Messages the schema cannot hold.
    for message in (wire.Request("IGNORE"), wire.Response("MAYBE"), wire.Request(reserved=bytes(7)),
                    wire.Response(reserved=bytes(9))):
        for codec in (fast, reference):
            try:
                codec.encode(message)
                got = None
            except avro.errors.AvroTypeException as error:
                got = type(error)
            check(got is avro.errors.AvroTypeException, f"{type(codec).__name__} encoded {message.describe()}")

    print("peer codec:", "FAILED" if failures else "passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
