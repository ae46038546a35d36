"""Checks the shipped schemas of the processor configuration records with the reference Avro implementation:
each parses, lays its fields out in the order and with the types that the C++ readers decode (enumerations
with as many symbols as the readers accept, unions of null and one branch), and accepts a sample record."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import schema_check  # noqa: E402
from schema_check import Record  # noqa: E402

BINARY_INFO = [
    ("program_file", "string"),
    ("optional_text", ("union", ["null", "string"])),
    ("functions", ("map", [("first_long", "long"), ("longs", ("array", "long"))])),
    ("variables", ("map", [("first_long", "long"), ("second_long", "long")])),
]
BINARY_SAMPLE = {"program_file": "app.elf", "optional_text": None,
                 "functions": {"main": {"first_long": 4096, "longs": [1, 2]}},
                 "variables": {"counter": {"first_long": 8192, "second_long": 4}}}

RECORDS = {
    "ProcessorMemories.avsc": Record(
        "ProcessorMemories",
        [("data_memory", [("low", "long"), ("high", "long")]),
         ("instruction_memory", [("low", "long"), ("high", "long")])],
        [{"data_memory": {"low": 0, "high": 0xFFFF},
          "instruction_memory": {"low": 0x100000000, "high": 0x1FFFFFFFF}}],
    ),
    "ProcessorDebugging.avsc": Record(
        "ProcessorDebugging",
        [("debug_ready_file", "string")],
        [{"debug_ready_file": "debug_ready"}],
    ),
    "CPUCachesInfo.avsc": Record(
        "CPUCachesInfo",
        [("caches", ("array", [
            ("first_int", "int"), ("cache_type", ("enum", "CacheType", 3)), ("flag", "boolean"),
            ("second_int", "int"), ("third_int", "int"), ("associativity", ("enum", "Associativity", 4)),
            ("replacement_policy", ("enum", "ReplacementPolicy", 4)),
            ("write_policy", ("enum", "WritePolicy", 2)), ("write_operation", ("enum", "WriteOperation", 2)),
            ("fourth_int", "int")]))],
        [{"caches": [{"first_int": 1, "cache_type": "CACHE_DATA", "flag": True, "second_int": 2,
                      "third_int": 3, "associativity": "ASSOCIATIVITY_TWO_WAY",
                      "replacement_policy": "REPLACEMENT_LRU", "write_policy": "WRITE_BACK",
                      "write_operation": "WRITE_ALLOCATE", "fourth_int": 4}]}],
    ),
    "CoreInfo.avsc": Record(
        "CoreInfo",
        [("first_int", "int"), ("second_int", "int"),
         ("modules", ("array", [("first_int", "int"), ("second_int", "int")])),
         ("names", ("array", "string")), ("third_int", "int"), ("flag", "boolean")],
        [{"first_int": 0, "second_int": 1, "modules": [{"first_int": 2, "second_int": 3}], "names": ["a"],
          "third_int": 4, "flag": False}],
    ),
    "CompiledCoreInfo.avsc": Record(
        "CompiledCoreInfo",
        [("application", BINARY_INFO), ("bootloader", ("union", ["null", BINARY_INFO]))],
        [{"application": BINARY_SAMPLE, "bootloader": dict(BINARY_SAMPLE, program_file="boot.elf")}],
    ),
}

if __name__ == "__main__":
    schema_check.main(RECORDS)
