"""Every example message of the processor link's page, decoded three ways: by the simulator's own codecs (the
Avro codec of the transport and the stream handler's wire codec, through the transport's codec tool), by
python3-avro with the link's schema, and by the page's hand-written codec. All three must give the same
fields, the decoding written under the message must be that of its fields (with the payload read as the page's
tag table lays it out), the `|` must fall between the fields, and re-encoding must give the same bytes. The
examples go to the codecs back to back, as on the wire.

Usage: link_examples.py PAGE CODEC_TOOL SCHEMA WORKDIR
"""
import io
import json
import os
import struct
import subprocess
import sys

import avro.io
import avro.schema

import doc_text

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "system"))
from failures import Failures  # noqa: E402


def spaced(data):
    return " ".join(f"{b:02X}" for b in data)


def payload(tag, data):
    """The request's data read as the page's tag table lays it out, or None where it has no reading."""
    if tag == 1 and len(data) == 4:
        return f"line mask 0x{struct.unpack('<I', data)[0]:08X}"
    if tag == 2 and len(data) == 8:
        return f"sync of {struct.unpack('<q', data)[0]} ns"
    if tag == 4 and data == bytes(4):
        return "start of simulation"
    if tag == 5 and data == bytes(4):
        return "end of simulation"
    if tag == 6 and len(data) == 14:
        return "software event: processor %d, core %d, number %d, kind %d, sequence %d" % struct.unpack(
            "<IIIBB", data)
    if tag == 7 and len(data) == 8:
        return f"timestamp {struct.unpack('<q', data)[0]} ns"
    if tag == 8 and len(data) == 8:
        return f"start offset {struct.unpack('<q', data)[0]} ns"
    return None


def decoding(m):
    """The decoding line of a message given as the fields {kind, command/status, address, byte_enable, data,
    tag}, in the page's words."""
    data = f"data {spaced(m['data'])}" if m["data"] else "no data"
    if m["kind"] == "answer":
        return f"answer, {m['status']}, {data}, tag {m['tag']}"
    enables = f"byte enables {spaced(m['byte_enable'])}" if m["byte_enable"] else "no byte enables"
    meaning = payload(m["tag"], m["data"])
    if meaning:
        data += f" ({meaning})"
    return f"request, {m['command']}, address 0x{m['address']:X}, {enables}, {data}, tag {m['tag']}"


def field_groups(m, avro_long):
    """The bytes of each field of the message, in wire order (the page's `|` groups), with the page's long
    encoder (itself held to python3-avro by the examples)."""
    if m["kind"] == "request":
        return [b"\x00", avro_long(["READ", "WRITE"].index(m["command"])), struct.pack("<Q", m["address"]),
                avro_long(len(m["byte_enable"])) + m["byte_enable"], avro_long(len(m["data"])) + m["data"],
                m["reserved"], struct.pack("<I", m["tag"])]
    return [b"\x02", avro_long(["OK", "ERROR"].index(m["status"])), avro_long(len(m["data"])) + m["data"],
            m["reserved"], struct.pack("<I", m["tag"])]


def from_tool(d):
    """A description of the codec tool as the fields above."""
    m = {"kind": "answer" if d["kind"] == "response" else "request", "data": bytes.fromhex(d["data"]),
         "reserved": bytes.fromhex(d["reserved"]), "tag": struct.unpack("<I", bytes.fromhex(d["tag"]))[0]}
    if m["kind"] == "request":
        m.update(command=d["command"], address=struct.unpack("<Q", bytes.fromhex(d["address"]))[0],
                 byte_enable=bytes.fromhex(d["byte_enable"]))
    else:
        m["status"] = d["status"]
    return m


def from_avro(datum):
    m = {"data": datum["data"], "reserved": datum["reserved"], "tag": struct.unpack("<I", datum["tag"])[0]}
    if "command" in datum:
        m.update(kind="request", command=datum["command"], address=struct.unpack("<Q", datum["address"])[0],
                 byte_enable=datum["byte_enable"])
    else:
        m.update(kind="answer", status=datum["status"])
    return m


def from_page_codec(d):
    m = dict(d)
    m["reserved"] = bytes(8)  # the page's codec skips it; the examples carry zeros, which the groups check
    return m


def tool_decode(tool, stream, work, wire):
    source, target = os.path.join(work, "examples.bin"), os.path.join(work, "reencoded.bin")
    with open(source, "wb") as f:
        f.write(stream)
    r = subprocess.run([tool, "decode", source, target] + (["--wire"] if wire else []), capture_output=True,
                       text=True, timeout=60, env=dict(os.environ, SYSTEMC_DISABLE_COPYRIGHT_MESSAGE="1"))
    if r.returncode != 0:
        raise SystemExit(f"FAIL: {tool} decode{' --wire' if wire else ''}: {r.stderr}")
    with open(target, "rb") as f:
        return [from_tool(json.loads(line)) for line in r.stdout.splitlines() if line.strip()], f.read()


def main(page, tool, schema_path, work):
    failures = Failures()
    text = doc_text.read(page)
    examples = doc_text.messages(text)
    failures.check(len(examples) >= 20, f"only {len(examples)} example messages on the page")
    stream = b"".join(e["bytes"] for e in examples)
    os.makedirs(work, exist_ok=True)

    with open(schema_path, encoding="utf-8") as f:
        schema = avro.schema.parse(f.read())
    reader, buffer = avro.io.DatumReader(schema), io.BytesIO(stream)
    by_avro = []
    while buffer.tell() < len(stream):
        by_avro.append(from_avro(reader.read(avro.io.BinaryDecoder(buffer))["message"]))

    codec = doc_text.python_block(text, "read_message")
    buffer = io.BytesIO(stream)

    def exactly(n):
        data = buffer.read(n)
        if len(data) != n:
            raise EOFError("the examples end inside a message")
        return data

    by_page = []
    while buffer.tell() < len(stream):
        by_page.append(from_page_codec(codec["read_message"](exactly)))

    decoded = {"python3-avro": by_avro, "the page's codec": by_page}
    for wire in (False, True):
        name = "the wire codec" if wire else "the Avro codec"
        decoded[name], reencoded = tool_decode(tool, stream, work, wire)
        failures.check(reencoded == stream, f"{name} re-encodes the examples to other bytes")

    for name, messages in decoded.items():
        if len(messages) != len(examples):
            failures.append(f"{name} decodes {len(messages)} messages from the {len(examples)} examples")
    for i, example in enumerate(examples):
        where = f"line {example['line']}"
        fields = by_avro[i] if i < len(by_avro) else None
        if fields is None:
            continue
        for name, messages in decoded.items():
            if i < len(messages) and messages[i] != fields:
                failures.append(f"{where}: {name} decodes {messages[i]}, python3-avro {fields}")
        failures.check(fields["kind"] == example["kind"], f"{where}: the message is a {fields['kind']}")
        failures.check(example["decoding"] == decoding(fields),
                       f"{where}: the page says\n    {example['decoding']}\n  the message is\n    {decoding(fields)}")
        failures.check(example["groups"] == field_groups(fields, codec["avro_long"]), f"{where}: the | do not fall between the fields")
        encoded = (codec["encode_request"](fields["tag"], fields["data"], fields["command"], fields["address"])
                   if fields["kind"] == "request" and not fields["byte_enable"]
                   else codec["encode_answer"](fields["tag"], fields["data"], fields["status"])
                   if fields["kind"] == "answer" else None)
        if encoded is not None:
            failures.check(encoded == example["bytes"], f"{where}: the page's codec encodes it otherwise")
    return failures.report()


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:5]))
