"""The transport's codecs against python3-avro, both ways, on seeded random messages.

python avro encodes -> C++ decodes to the same fields and re-encodes to the same bytes;
C++ encodes -> python avro decodes to the same fields and re-encodes to the same bytes.
Each C++ codec is checked: the Avro one and the stream handler's (the tool's --wire).

usage: transport_crosscheck.py TOOL SCHEMA WORKDIR
"""

import io
import json
import os
import random
import subprocess
import sys

import avro.io
import avro.schema

EDGE_LENGTHS = [0, 1, 2, 4, 8, 63, 64, 100, 127, 128, 8191, 8192, 8193, 70000]


def random_bytes(rng, n):
    return bytes(rng.getrandbits(8) for _ in range(n))


def random_message(rng):
    length = rng.choice(EDGE_LENGTHS) if rng.random() < 0.3 else rng.randrange(0, 300)
    tag = rng.choice([0, 1, 7, 8, 9, 0xFFFFFFFF, rng.getrandbits(32)])
    reserved = bytes(8) if rng.random() < 0.7 else random_bytes(rng, 8)
    if rng.random() < 0.5:
        return {
            "command": rng.choice(["READ", "WRITE"]),
            "address": random_bytes(rng, 8),
            "byte_enable": random_bytes(rng, rng.choice([0, 0, 1, 4, 64, rng.randrange(0, 40)])),
            "data": random_bytes(rng, length),
            "reserved": reserved,
            "tag": tag.to_bytes(4, "little"),
        }
    return {
        "status": rng.choice(["OK", "ERROR"]),
        "data": random_bytes(rng, length),
        "reserved": reserved,
        "tag": tag.to_bytes(4, "little"),
    }


def describe(message):
    out = {"kind": "request" if "command" in message else "response"}
    for key, value in message.items():
        out[key] = value.hex() if isinstance(value, bytes) else value
    return out


def encode_all(schema, messages):
    buf = io.BytesIO()
    writer = avro.io.DatumWriter(schema)
    encoder = avro.io.BinaryEncoder(buf)
    for m in messages:
        writer.write({"message": m}, encoder)
    return buf.getvalue()


def decode_all(schema, data):
    reader = avro.io.DatumReader(schema)
    buf = io.BytesIO(data)
    decoder = avro.io.BinaryDecoder(buf)
    out = []
    while buf.tell() < len(data):
        out.append(reader.read(decoder)["message"])
    return out


def main(tool, schema_path, workdir):
    with open(schema_path, encoding="utf-8") as f:
        schema = avro.schema.parse(f.read())
    os.makedirs(workdir, exist_ok=True)
    failures = 0
    for codec in ([], ["--wire"]):
        failures += check_codec(tool, schema, workdir, codec)
    print("cross-check:", "FAILED" if failures else "passed")
    return 1 if failures else 0


def check_codec(tool, schema, workdir, codec):
    name = "wire codec" if codec else "Avro codec"
    failures = 0
    for seed in (1, 2, 3, 20240613):
        rng = random.Random(seed)
        messages = [random_message(rng) for _ in range(300)]
        expected = [describe(m) for m in messages]
        python_bytes = encode_all(schema, messages)

        # python -> C++
        src = os.path.join(workdir, f"py_{seed}.bin")
        again = os.path.join(workdir, f"cpp_again_{seed}.bin")
        with open(src, "wb") as f:
            f.write(python_bytes)
        run = subprocess.run([tool, "decode", src, again] + codec, capture_output=True, text=True)
        if run.returncode != 0:
            print(f"{name}, seed {seed}: C++ decode failed: {run.stderr}")
            failures += 1
            continue
        got = [json.loads(line) for line in run.stdout.splitlines()]
        if got != expected:
            bad = next(i for i, (a, b) in enumerate(zip(got + [None] * len(expected), expected)) if a != b)
            print(f"{name}, seed {seed}: C++ decoded message {bad} as {got[bad] if bad < len(got) else None}, "
                  f"python wrote {expected[bad]}")
            failures += 1
        with open(again, "rb") as f:
            if f.read() != python_bytes:
                print(f"{name}, seed {seed}: C++ re-encoding differs from python's bytes")
                failures += 1

        # C++ -> python
        descriptions = os.path.join(workdir, f"desc_{seed}.jsonl")
        cpp_bytes_path = os.path.join(workdir, f"cpp_{seed}.bin")
        with open(descriptions, "w", encoding="utf-8") as f:
            for d in expected:
                f.write(json.dumps(d) + "\n")
        run = subprocess.run([tool, "encode", descriptions, cpp_bytes_path] + codec, capture_output=True,
                             text=True)
        if run.returncode != 0:
            print(f"{name}, seed {seed}: C++ encode failed: {run.stderr}")
            failures += 1
            continue
        with open(cpp_bytes_path, "rb") as f:
            cpp_bytes = f.read()
        decoded = decode_all(schema, cpp_bytes)
        if [describe(m) for m in decoded] != expected:
            print(f"{name}, seed {seed}: python decoded C++'s bytes to other fields")
            failures += 1
        if encode_all(schema, decoded) != cpp_bytes:
            print(f"{name}, seed {seed}: python re-encoding differs from C++'s bytes")
            failures += 1
    return failures


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:4]))
