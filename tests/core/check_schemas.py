"""Checks the shipped schemas of the library core's records with the reference Avro implementation: each
parses, lays its fields out in the order and with the types that the C++ readers decode, and accepts a
sample record."""
import os
import sys

import avro.io
import avro.schema

# Field layouts as the readers in src/hw/src/json/headers decode them (nested records as lists).
LAYOUTS = {
    "AddressRangeInfo.avsc": (
        "AddressRangeInfo",
        [("base_address", "long"), ("high_address", "long")],
        {"base_address": 0x1A4000000, "high_address": 0xA4000FFF},
    ),
    "ProcessorFifoAdapter.avsc": (
        "ProcessorFifoAdapter",
        [("fifos", ("array", [("fifo_index", "int"), ("first_is_source", "boolean"), ("first_id", "int"),
                              ("second_id", "int")]))],
        {"fifos": [{"fifo_index": 0, "first_is_source": True, "first_id": 6, "second_id": 1}]},
    ),
}


def layout(record):
    fields = []
    for field in record.fields:
        t = field.type
        if t.type == "array" and t.items.type == "record":
            fields.append((field.name, ("array", layout(t.items))))
        else:
            fields.append((field.name, t.type))
    return fields


def main(schema_dir):
    failures = 0
    for name, (record_name, expected, sample) in LAYOUTS.items():
        with open(os.path.join(schema_dir, name)) as f:
            schema = avro.schema.parse(f.read())
        if schema.name != record_name:
            print(f"{name}: record named {schema.name}, expected {record_name}")
            failures += 1
        if layout(schema) != expected:
            print(f"{name}: fields {layout(schema)}, expected {expected}")
            failures += 1
        if not avro.io.validate(schema, sample):
            print(f"{name}: sample record refused")
            failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
