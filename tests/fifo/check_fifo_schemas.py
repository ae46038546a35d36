"""Checks the FIFO records' shipped schemas with the reference Avro implementation: each parses, lays its
fields out in the order and with the types that the C++ readers decode (the trigger as an enumeration of two
symbols, edge first; the clocks as ClockPeriod records), and accepts a sample record."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import schema_check  # noqa: E402
from schema_check import TIME_UNITS, Record  # noqa: E402

CLOCK = [("value", "double"), ("unit", ("enum", "TimeUnit", len(TIME_UNITS)))]
TRIGGER = ("enum", "TriggerType", 2)


def symbol_order(schema):
    failures = []
    for field in schema.fields:
        if field.type.type == "enum" and field.type.name == "TriggerType":
            if [s.startswith("EDGE") for s in field.type.symbols] != [True, False]:
                failures.append(f"{field.name} symbols {field.type.symbols}: edge must come first")
        if field.type.type == "record" and field.type.name == "ClockPeriod":
            units = field.type.fields[1].type.symbols
            if units != TIME_UNITS:
                failures.append(f"{field.name} units {units}")
    return failures


RECORDS = {
    "ModuleSlaveAdapterFIFOInfo.avsc": Record(
        "ModuleSlaveAdapterFIFOInfo",
        [("trigger_type", TRIGGER), ("read_clock", CLOCK), ("write_clock", CLOCK), ("latency", "int")],
        [{"trigger_type": "EDGE_TRIGGER", "read_clock": {"value": 10.0, "unit": "NS"},
          "write_clock": {"value": 10.0, "unit": "NS"}, "latency": 2}],
        extra=symbol_order,
    ),
    "ProcessorFifo.avsc": Record(
        "ProcessorFifo",
        [("read_trigger_type", TRIGGER), ("write_trigger_type", TRIGGER), ("read_clock", CLOCK),
         ("write_clock", CLOCK), ("latency", "int")],
        [{"read_trigger_type": "LEVEL_TRIGGER", "write_trigger_type": "EDGE_TRIGGER",
          "read_clock": {"value": 10.0, "unit": "NS"}, "write_clock": {"value": 5.0, "unit": "US"}, "latency": 1}],
        extra=symbol_order,
    ),
}

if __name__ == "__main__":
    schema_check.main(RECORDS)
