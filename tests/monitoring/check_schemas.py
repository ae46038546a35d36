"""Checks the shipped schemas of the monitoring records with the reference Avro implementation: each parses,
lays its fields out in the order and with the types that the C++ readers decode, and accepts a sample record
while refusing a faulty one."""
import os
import sys

import avro.io
import avro.schema

COMPONENT = [("name", "string"), ("id", "int")]
MEMORY_SIZE = [("memory_id", "int"), ("size", "long")]
FIFO_CONNECTIVITY = [("value1", "int"), ("value2", "int"), ("value3", "int"), ("value4", "int"), ("value5", "int")]

# Field layouts as the readers in src/hw/src/json/headers decode them (nested records as lists).
LAYOUTS = {
    "MonitoringEngineInfo.avsc": (
        "MonitoringEngineInfo",
        [("enabled", "boolean"), ("plugin_path", "string"), ("plugin_argument", "string"),
         ("extra_text", "string"), ("component_names", ("array", COMPONENT)),
         ("memory_sizes", ("array", MEMORY_SIZE)), ("fifo_connectivities", ("array", FIFO_CONNECTIVITY))],
        {"enabled": True, "plugin_path": "libplugin.so", "plugin_argument": "log=run.log", "extra_text": "",
         "component_names": [{"name": "reception0", "id": 4}],
         "memory_sizes": [{"memory_id": 300, "size": 2**32 + 5}],
         "fifo_connectivities": [{"value1": 1, "value2": -1, "value3": 3, "value4": 4, "value5": 5}]},
        {"enabled": True, "plugin_path": "libplugin.so", "plugin_argument": "", "extra_text": "",
         "component_names": [], "memory_sizes": [{"memory_id": 2**31, "size": 1}], "fifo_connectivities": []},
    ),
    "MonitoringInterconnect.avsc": (
        "MonitoringInterconnect",
        [("adapter_names", ("array", "string"))],
        {"adapter_names": ["processor_fifo_adapter1"]},
        {"adapter_names": [1]},
    ),
}


def type_of(t):
    if t.type == "array":
        return ("array", layout(t.items) if t.items.type == "record" else t.items.type)
    return t.type


def layout(record):
    return [(field.name, type_of(field.type)) for field in record.fields]


def main(schema_dir):
    failures = 0
    for name, (record_name, expected, sample, faulty) in LAYOUTS.items():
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
        if avro.io.validate(schema, faulty):
            print(f"{name}: faulty record accepted")
            failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
