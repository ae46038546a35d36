"""Checks the shipped schemas of the processor configuration records with the reference Avro implementation:
each parses, lays its fields out in the order and with the types that the C++ readers decode (enumerations
with as many symbols as the readers accept, unions of null and one branch), and accepts a sample record."""
import os
import sys

import avro.io
import avro.schema

BINARY_INFO = [
    ("program_file", "string"),
    ("optional_text", ("union", ["null", "string"])),
    ("functions", ("map", [("first_long", "long"), ("longs", ("array", "long"))])),
    ("variables", ("map", [("first_long", "long"), ("second_long", "long")])),
]
BINARY_SAMPLE = {"program_file": "app.elf", "optional_text": None,
                 "functions": {"main": {"first_long": 4096, "longs": [1, 2]}},
                 "variables": {"counter": {"first_long": 8192, "second_long": 4}}}

LAYOUTS = {
    "ProcessorMemories.avsc": (
        "ProcessorMemories",
        [("data_memory", [("low", "long"), ("high", "long")]),
         ("instruction_memory", [("low", "long"), ("high", "long")])],
        {"data_memory": {"low": 0, "high": 0xFFFF},
         "instruction_memory": {"low": 0x100000000, "high": 0x1FFFFFFFF}},
    ),
    "ProcessorDebugging.avsc": (
        "ProcessorDebugging",
        [("debug_ready_file", "string")],
        {"debug_ready_file": "debug_ready"},
    ),
    "CPUCachesInfo.avsc": (
        "CPUCachesInfo",
        [("caches", ("array", [
            ("first_int", "int"), ("cache_type", ("enum", "CacheType", 3)), ("flag", "boolean"),
            ("second_int", "int"), ("third_int", "int"), ("associativity", ("enum", "Associativity", 4)),
            ("replacement_policy", ("enum", "ReplacementPolicy", 4)),
            ("write_policy", ("enum", "WritePolicy", 2)), ("write_operation", ("enum", "WriteOperation", 2)),
            ("fourth_int", "int")]))],
        {"caches": [{"first_int": 1, "cache_type": "CACHE_DATA", "flag": True, "second_int": 2,
                     "third_int": 3, "associativity": "ASSOCIATIVITY_TWO_WAY",
                     "replacement_policy": "REPLACEMENT_LRU", "write_policy": "WRITE_BACK",
                     "write_operation": "WRITE_ALLOCATE", "fourth_int": 4}]},
    ),
    "CoreInfo.avsc": (
        "CoreInfo",
        [("first_int", "int"), ("second_int", "int"),
         ("modules", ("array", [("first_int", "int"), ("second_int", "int")])),
         ("names", ("array", "string")), ("third_int", "int"), ("flag", "boolean")],
        {"first_int": 0, "second_int": 1, "modules": [{"first_int": 2, "second_int": 3}], "names": ["a"],
         "third_int": 4, "flag": False},
    ),
    "CompiledCoreInfo.avsc": (
        "CompiledCoreInfo",
        [("application", BINARY_INFO), ("bootloader", ("union", ["null", BINARY_INFO]))],
        {"application": BINARY_SAMPLE, "bootloader": dict(BINARY_SAMPLE, program_file="boot.elf")},
    ),
}


def shape(t):
    if t.type == "record":
        return [(f.name, shape(f.type)) for f in t.fields]
    if t.type == "array":
        return ("array", shape(t.items))
    if t.type == "map":
        return ("map", shape(t.values))
    if t.type == "enum":
        return ("enum", t.name, len(t.symbols))
    if t.type == "union":
        return ("union", [shape(b) for b in t.schemas])
    return t.type


def main(schema_dir):
    failures = 0
    for name, (record_name, expected, sample) in LAYOUTS.items():
        with open(os.path.join(schema_dir, name)) as f:
            schema = avro.schema.parse(f.read())
        if schema.name != record_name:
            print(f"{name}: record named {schema.name}, expected {record_name}")
            failures += 1
        if shape(schema) != expected:
            print(f"{name}: fields {shape(schema)}, expected {expected}")
            failures += 1
        if not avro.io.validate(schema, sample):
            print(f"{name}: sample record refused")
            failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
