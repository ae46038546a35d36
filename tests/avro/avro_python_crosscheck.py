"""Cross-check of the project's Avro layer against python3-avro (Debian's /usr/bin/python3).

usage: avro_python_crosscheck.py TOOL CONFIG_DIR ALL_TYPES_SCHEMA

1. Every .avsc under CONFIG_DIR (recursively, found at run time) parses in python avro and in our compiler.
2. Seeded random values of a schema covering every type: python avro's binary bytes decode in our layer to the
   same values, and our encoding of those values is byte for byte python avro's.
3. The same values written in the Avro JSON encoding decode in our JSON decoder to the same values.

Values travel to and from the tool as descriptions (see avro_cross_tool.cpp): records as lists, maps as
[key, value] pair lists, enums as indexes, unions as [branch, value], bytes and fixed as hex, floats and doubles
as their IEEE bit patterns.
"""

import io
import json
import math
import os
import random
import struct
import subprocess
import sys
import tempfile

import avro.io
import avro.schema

SEED = 20240611
COUNT = 300
INT_EDGES = [0, -1, 1, 63, 64, -64, -65, 8191, 8192, -(2**31), 2**31 - 1]
LONG_EDGES = INT_EDGES + [2**31, -(2**31) - 1, 2**62, -(2**63), 2**63 - 1]
DOUBLE_EDGES = [0.0, -0.0, 1.0, -2.5, 5e-324, 1.7976931348623157e308, float("inf"), float("-inf"), float("nan")]
FLOAT_EDGES = [0.0, -0.0, 1.0, 1.5e-45, 3.4028234663852886e38, float("inf"), float("-inf"), float("nan")]

failures = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message)


def lines(text):
    # Not str.splitlines: decoded strings may hold U+2028 and other characters it splits on.
    return text.split("\n")[:-1]


def run_tool(tool, *args):
    result = subprocess.run([tool, *args], capture_output=True, text=True, encoding="utf-8")
    if result.returncode != 0:
        raise RuntimeError("%s %s failed (%d): %s" % (os.path.basename(tool), args[0], result.returncode,
                                                     result.stderr.strip()))
    return result.stdout


def float_bits(value):
    return struct.unpack("<I", struct.pack("<f", value))[0]


def double_bits(value):
    return struct.unpack("<Q", struct.pack("<d", value))[0]


def as_float32(value):
    return struct.unpack("<f", struct.pack("<f", value))[0]


def random_text(rng):
    chars = []
    for _ in range(rng.randrange(0, 12)):
        kind = rng.randrange(6)
        if kind == 0:
            chars.append(rng.choice('"\\/\b\f\n\r\t\x00\x1f'))
        elif kind == 1:
            chars.append(chr(rng.randrange(0x80, 0x800)))
        elif kind == 2:
            code = rng.randrange(0x800, 0x10000)
            chars.append(chr(code if not 0xD800 <= code <= 0xDFFF else 0xE000))
        elif kind == 3:
            chars.append(chr(rng.randrange(0x10000, 0x110000)))
        else:
            chars.append(chr(rng.randrange(0x20, 0x7F)))
    return "".join(chars)


def generate(rng, schema, depth, finite):
    """A random datum of `schema` and its description."""
    kind = schema.type
    if kind == "null":
        return None, None
    if kind == "boolean":
        b = rng.random() < 0.5
        return b, b
    if kind in ("int", "long"):
        edges = INT_EDGES if kind == "int" else LONG_EDGES
        bits = 31 if kind == "int" else 63
        v = rng.choice(edges) if rng.random() < 0.4 else rng.randrange(-(2**bits), 2**bits)
        return v, v
    if kind == "float":
        if rng.random() < 0.3:
            v = rng.choice(FLOAT_EDGES)
        else:
            v = as_float32(rng.uniform(-1e6, 1e6) * 10 ** rng.randrange(-30, 30))
        if finite and not math.isfinite(v):
            v = 0.25
        return v, float_bits(v)
    if kind == "double":
        if rng.random() < 0.3:
            v = rng.choice(DOUBLE_EDGES)
        else:
            v = struct.unpack("<d", struct.pack("<Q", rng.getrandbits(64)))[0]
        if finite and not math.isfinite(v):
            v = -0.125
        return v, double_bits(v)
    if kind == "bytes":
        b = bytes(rng.randrange(256) for _ in range(rng.choice([0, 1, 5, 63, 64, 65, 100])))
        return b, b.hex()
    if kind == "string":
        s = random_text(rng)
        return s, s
    if kind == "fixed":
        b = bytes(rng.randrange(256) for _ in range(schema.size))
        return b, b.hex()
    if kind == "enum":
        i = rng.randrange(len(schema.symbols))
        return schema.symbols[i], i
    if kind == "record":
        datum, desc = {}, []
        for field in schema.fields:
            d, s = generate(rng, field.type, depth + 1, finite)
            datum[field.name] = d
            desc.append(s)
        return datum, desc
    if kind == "array":
        datum, desc = [], []
        for _ in range(rng.randrange(0, 4) if depth < 6 else 0):
            d, s = generate(rng, schema.items, depth + 1, finite)
            datum.append(d)
            desc.append(s)
        return datum, desc
    if kind == "map":
        datum, desc = {}, []
        for _ in range(rng.randrange(0, 4) if depth < 6 else 0):
            key = random_text(rng)
            if key in datum:
                continue
            d, s = generate(rng, schema.values, depth + 1, finite)
            datum[key] = d
            desc.append([key, s])
        return datum, desc
    if kind == "union":
        branches = schema.schemas
        # Recursive types end after a few levels on the null branch.
        i = 0 if depth > 8 and branches[0].type == "null" else rng.randrange(len(branches))
        d, s = generate(rng, branches[i], depth + 1, finite)
        return d, [i, s]
    raise ValueError("unhandled schema type " + kind)


def to_avro_json(schema, datum):
    """The value in the Avro JSON encoding."""
    kind = schema.type
    if kind in ("bytes", "fixed"):
        return "".join(chr(b) for b in datum)
    if kind == "record":
        return {f.name: to_avro_json(f.type, datum[f.name]) for f in schema.fields}
    if kind == "array":
        return [to_avro_json(schema.items, item) for item in datum]
    if kind == "map":
        return {k: to_avro_json(schema.values, v) for k, v in datum.items()}
    if kind == "union":
        raise ValueError("unions are written by to_avro_json_union")
    return datum


def union_branch_name(schema):
    return schema.fullname if schema.type in ("record", "enum", "fixed") else schema.type


def json_value(schema, datum, desc):
    """Avro JSON value of `datum`, taking union branches from the description (python avro picks them itself
    only when writing binary)."""
    kind = schema.type
    if kind == "union":
        branch = schema.schemas[desc[0]]
        if branch.type == "null":
            return None
        return {union_branch_name(branch): json_value(branch, datum, desc[1])}
    if kind == "record":
        return {f.name: json_value(f.type, datum[f.name], d) for f, d in zip(schema.fields, desc)}
    if kind == "array":
        return [json_value(schema.items, x, d) for x, d in zip(datum, desc)]
    if kind == "map":
        return {k: json_value(schema.values, datum[k], d) for k, d in desc}
    return to_avro_json(schema, datum)


def check_config_schemas(tool, config_dir):
    found = []
    for root, _, files in os.walk(config_dir):
        found += [os.path.join(root, f) for f in sorted(files) if f.endswith(".avsc")]
    if not found:
        fail("no .avsc file under " + config_dir)
    for path in sorted(found):
        with open(path, encoding="utf-8") as f:
            text = f.read()
        try:
            avro.schema.parse(text)
        except Exception as e:  # python avro raises several types
            fail("python avro rejects %s: %s" % (path, e))
        try:
            run_tool(tool, "compile", path)
        except RuntimeError as e:
            fail("our compiler rejects %s: %s" % (path, e))
    print("%d configuration schemas checked" % len(found))


def check_binary(tool, schema_path, schema, rng, work):
    values = [generate(rng, schema, 0, False) for _ in range(COUNT)]
    writer = avro.io.DatumWriter(schema)
    encodings = []
    for datum, _ in values:
        buf = io.BytesIO()
        writer.write(datum, avro.io.BinaryEncoder(buf))
        encodings.append(buf.getvalue())
    data_path = os.path.join(work, "values.bin")
    with open(data_path, "wb") as f:
        f.write(b"".join(encodings))

    decoded = lines(run_tool(tool, "decode-binary", schema_path, data_path, str(COUNT)))
    if len(decoded) != COUNT:
        fail("decoded %d values, expected %d" % (len(decoded), COUNT))
    for i, (line, (_, desc)) in enumerate(zip(decoded, values)):
        if json.loads(line) != desc:
            fail("value %d decodes differently:\n  ours:   %s\n  python: %s" % (i, line, json.dumps(desc)))
            break

    desc_path = os.path.join(work, "values.desc")
    with open(desc_path, "w", encoding="utf-8") as f:
        for _, desc in values:
            f.write(json.dumps(desc) + "\n")
    ours = lines(run_tool(tool, "encode-binary", schema_path, desc_path))
    if len(ours) != COUNT:
        fail("encoded %d values, expected %d" % (len(ours), COUNT))
    for i, (line, expected) in enumerate(zip(ours, encodings)):
        if line != expected.hex():
            fail("value %d encodes differently:\n  ours:   %s\n  python: %s" % (i, line, expected.hex()))
            break

    print("%d binary values checked (%d bytes)" % (COUNT, sum(map(len, encodings))))


def check_json(tool, schema_json, schema, rng, work):
    values = [generate(rng, schema, 0, True) for _ in range(COUNT)]
    array_schema_path = os.path.join(work, "array.avsc")
    with open(array_schema_path, "w", encoding="utf-8") as f:
        json.dump({"type": "array", "items": schema_json}, f)
    for ascii_only in (True, False):
        text = json.dumps([json_value(schema, d, s) for d, s in values], ensure_ascii=ascii_only, allow_nan=False)
        data_path = os.path.join(work, "values.json")
        with open(data_path, "w", encoding="utf-8") as f:
            f.write(text)
        decoded = json.loads(run_tool(tool, "decode-json", array_schema_path, data_path))
        for i, (ours, (_, desc)) in enumerate(zip(decoded, values)):
            if ours != desc:
                fail("JSON value %d (ascii %s) decodes differently:\n  ours:   %s\n  python: %s"
                     % (i, ascii_only, json.dumps(ours), json.dumps(desc)))
                break
        if len(decoded) != COUNT:
            fail("JSON decoded %d values, expected %d" % (len(decoded), COUNT))
    print("%d JSON values checked" % COUNT)


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    tool, config_dir, schema_path = sys.argv[1:]
    with open(schema_path, encoding="utf-8") as f:
        schema_json = json.load(f)
    schema = avro.schema.parse(json.dumps(schema_json))
    rng = random.Random(SEED)
    check_config_schemas(tool, config_dir)
    with tempfile.TemporaryDirectory() as work:
        check_binary(tool, schema_path, schema, rng, work)
        check_json(tool, schema_json, schema, rng, work)
    if failures:
        print("%d check(s) failed" % len(failures))
        return 1
    print("all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
