"""Writes the seed corpus of the fuzz harnesses (tests/fuzz/corpus/<harness>/) from the shipped configuration
and the tests' fixtures. Its output is committed; run it again (with Debian's /usr/bin/python3 and binutils'
as and ld on PATH) when a shipped schema or data file changes. Inputs that fuzzing found are committed next
to the seeds, named found-*, and are kept.

usage: make_corpus.py
"""

import glob
import json
import os
import re
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
CONFIG = os.path.join(ROOT, "config")
CORPUS = os.path.join(HERE, "corpus")

# The order of json_decoder_fuzz.cpp: the index's schema, then config/schemas by name.
SCHEMAS = ["configfiles.avsc"] + sorted("schemas/" + os.path.basename(p)
                                        for p in glob.glob(os.path.join(CONFIG, "schemas", "*.avsc")))


def write(harness, name, data):
    os.makedirs(os.path.join(CORPUS, harness), exist_ok=True)
    with open(os.path.join(CORPUS, harness, name), "wb") as f:
        f.write(data)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def shipped_records():
    """(schema under config/, data) of every shipped data file, the index first."""
    records = [("configfiles.avsc", read(os.path.join(CONFIG, "configfiles.json")))]
    seen = set()
    for entries in json.loads(read(os.path.join(CONFIG, "configfiles.json"))).values():
        if not isinstance(entries, dict):
            continue
        for entry in entries.values():
            if entry["file"] not in seen:
                seen.add(entry["file"])
                records.append((entry["schema"], read(os.path.join(CONFIG, entry["file"]))))
    return records


# Records of the schemas without a shipped data file, as tests/processor/iss_services_test.cpp writes them.
FIXTURE_RECORDS = [
    ("schemas/CoreInfo.avsc", b'{"first_int": 7, "second_int": 8, "modules": [{"first_int": 1, "second_int": 2}],'
     b' "names": ["alpha", "beta"], "third_int": 9, "flag": true}'),
    ("schemas/CompiledCoreInfo.avsc", b'{"application": {"program_file": "app.bin", "optional_text": {"string":'
     b' "note"}, "functions": {"main": {"first_long": 4096, "longs": [1, 2, -3]}}, "variables": {"counter":'
     b' {"first_long": 8192, "second_long": 4}}}, "bootloader": {"BinaryInfo": {"program_file": "boot.bin",'
     b' "optional_text": null, "functions": {}, "variables": {}}}}'),
    ("schemas/tlm_transport.avsc", b'{"message": {"parvex.tlm_request": {"command": "READ", "address":'
     b' "\\u0000\\u0000\\u0000\\u00a4\\u0000\\u0000\\u0000\\u0000", "byte_enable": "", "data": "\\u0000\\u0000'
     b'\\u0000\\u0000", "reserved": "\\u0000\\u0000\\u0000\\u0000\\u0000\\u0000\\u0000\\u0000", "tag":'
     b' "\\u0007\\u0000\\u0000\\u0000"}}}'),
]

# The worked examples of tests/transport/transport_codec_test.cpp: a read of 4 bytes at 0xA4000000 with tag 7,
# its answer, and a write of 100 bytes with byte enables.
READ_REQUEST = bytes.fromhex("0000" "000000a400000000" "00" "0800000000" "0000000000000000" "07000000")
READ_ANSWER = bytes.fromhex("0200" "0878563412" "0000000000000000" "07000000")
WRITE_REQUEST = (bytes.fromhex("0002" "0000001000000000" "08ffff00ff" "c801") + bytes(range(100)) +
                 bytes(8) + bytes.fromhex("05000000"))


def fixture_text(name):
    """A raw string constant of tests/processor/program_loader_test.cpp: the sources of the loader's test
    programs."""
    text = read(os.path.join(ROOT, "tests", "processor", "program_loader_test.cpp")).decode()
    return re.search(r"const char\* const " + name + r' = R"\((.*?)\)";', text, re.S).group(1)


# 16 file bytes and 16 bytes of bss at 0x1000, as the loader tests place them.
ONE_SEGMENT_SCRIPT = "ENTRY(start) SECTIONS { . = 0x1000; .data : { *(.data) } .bss : { *(.bss) } }"


def program(source, script, bits):
    with tempfile.TemporaryDirectory() as d:
        with open(os.path.join(d, "p.s"), "w") as f:
            f.write(source)
        with open(os.path.join(d, "p.ld"), "w") as f:
            f.write(script)
        subprocess.run(["as", "--%d" % bits, "-o", "p.o", "p.s"], cwd=d, check=True)
        subprocess.run(["ld", "-m", "elf_i386" if bits == 32 else "elf_x86_64", "-n", "-s", "--build-id=none",
                        "-T", "p.ld", "-o", "p.elf", "p.o"], cwd=d, check=True)
        return read(os.path.join(d, "p.elf"))


def main():
    records = shipped_records() + FIXTURE_RECORDS
    for schema, data in records:
        name = os.path.splitext(os.path.basename(schema))[0]
        index = SCHEMAS.index(schema)
        # Read with the record reader and walked (the first byte below the schema count), then walked skipping.
        write("json_decoder", "%s-%d" % (name, index), bytes([index]) + data)
        write("json_decoder", "%s-%d-skip" % (name, index), bytes([index + len(SCHEMAS)]) + data)
    for schema in SCHEMAS + [os.path.relpath(os.path.join(ROOT, "tests", "avro", "all_types.avsc"), CONFIG)]:
        text = read(os.path.join(CONFIG, schema))
        data = next((d for s, d in records if s == schema), b"")
        write("schema_compiler", os.path.splitext(os.path.basename(schema))[0], text + b"\0" + data)
    # Either side of the nesting bound (256 levels), in a member the compiler does not read and in the data.
    tree = b'{"type": "record", "name": "T", "fields": [{"name": "k", "type": {"type": "array", "items": "T"}}]}'
    for levels in (256, 257):
        doc = b"[" * (levels - 1) + b"]" * (levels - 1)
        write("schema_compiler", "doc-%d" % levels, b'{"type": "int", "doc": ' + doc + b'}')
    for levels in (256, 258):
        write("schema_compiler", "tree-%d" % levels, tree + b"\0" + b'{"k": [' * (levels // 2) + b']}' * (levels // 2))
    # A root record that the reader makes no call for, and a union's null branch in braces.
    hollow = (b'{"type": "record", "name": "Hollow", "fields": [{"name": "inner", "type": {"type": "record",'
              b' "name": "Empty", "fields": []}}]}')
    write("schema_compiler", "hollow-root", hollow + b"\0" + b'{"inner": {}}')
    write("schema_compiler", "wrapped-null", b'["null", "string"]' + b"\0" + b'{"null": null}')
    write("schema_compiler", "tlm_transport-binary", read(os.path.join(CONFIG, "schemas", "tlm_transport.avsc")) +
          b"\0" + READ_REQUEST)
    write("wire_decoder", "read_request", READ_REQUEST)
    write("wire_decoder", "read_answer", READ_ANSWER)
    write("wire_decoder", "request_and_answer", READ_REQUEST + READ_ANSWER)
    write("wire_decoder", "write_request", WRITE_REQUEST)
    # Linked without page alignment, so the files stay small.
    write("program_loader", "one_segment32", program(fixture_text("kOneSegmentSource"), ONE_SEGMENT_SCRIPT, 32))
    for bits in (32, 64):
        write("program_loader", "multi_segment%d" % bits,
              program(fixture_text("kMultiSegmentSource"), fixture_text("kMultiSegmentScript"), bits))
    write("program_loader", "raw10", bytes(range(1, 11)))
    write("program_loader", "notes", b"just some notes\n")


if __name__ == "__main__":
    main()
