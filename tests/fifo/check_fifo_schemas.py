"""Checks the FIFO records' shipped schemas with the reference Avro implementation: each parses, lays its
fields out in the order and with the types that the C++ readers decode (the trigger as an enumeration of two
symbols, edge first; the clocks as ClockPeriod records), and accepts a sample record."""
import os
import sys

import avro.io
import avro.schema

CLOCK = ("record", [("value", "double"), ("unit", ("enum", 6))])
TRIGGER = ("enum", 2)

LAYOUTS = {
    "ModuleSlaveAdapterFIFOInfo.avsc": (
        "ModuleSlaveAdapterFIFOInfo",
        [("trigger_type", TRIGGER), ("read_clock", CLOCK), ("write_clock", CLOCK), ("latency", "int")],
        {"trigger_type": "EDGE_TRIGGER", "read_clock": {"value": 10.0, "unit": "NS"},
         "write_clock": {"value": 10.0, "unit": "NS"}, "latency": 2},
    ),
    "ProcessorFifo.avsc": (
        "ProcessorFifo",
        [("read_trigger_type", TRIGGER), ("write_trigger_type", TRIGGER), ("read_clock", CLOCK),
         ("write_clock", CLOCK), ("latency", "int")],
        {"read_trigger_type": "LEVEL_TRIGGER", "write_trigger_type": "EDGE_TRIGGER",
         "read_clock": {"value": 10.0, "unit": "NS"}, "write_clock": {"value": 5.0, "unit": "US"}, "latency": 1},
    ),
}


def describe(t):
    if t.type == "record":
        return ("record", [(f.name, describe(f.type)) for f in t.fields])
    if t.type == "enum":
        return ("enum", len(t.symbols))
    return t.type


def main(schema_dir):
    failures = 0
    for name, (record_name, expected, sample) in LAYOUTS.items():
        with open(os.path.join(schema_dir, name)) as f:
            schema = avro.schema.parse(f.read())
        if schema.name != record_name:
            print(f"{name}: record named {schema.name}, expected {record_name}")
            failures += 1
        layout = [(field.name, describe(field.type)) for field in schema.fields]
        if layout != expected:
            print(f"{name}: fields {layout}, expected {expected}")
            failures += 1
        for field in schema.fields:
            if field.type.type == "enum" and field.type.name == "TriggerType":
                if [s.startswith("EDGE") for s in field.type.symbols] != [True, False]:
                    print(f"{name}: {field.name} symbols {field.type.symbols}: edge must come first")
                    failures += 1
            if field.type.type == "record" and field.type.name == "ClockPeriod":
                units = field.type.fields[1].type.symbols
                if units != ["FS", "PS", "NS", "US", "MS", "SEC"]:
                    print(f"{name}: {field.name} units {units}")
                    failures += 1
        if not avro.io.validate(schema, sample):
            print(f"{name}: sample record refused")
            failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
