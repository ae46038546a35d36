"""Checks the reset manager's shipped schema with the reference Avro implementation: it parses, lays its fields
out in the order and with the types that the C++ reader decodes (the clock unit's symbols in the order of the
kernel's time units), and accepts sample records and refuses a bad one."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import schema_check  # noqa: E402
from schema_check import TIME_UNITS, Record  # noqa: E402

PERIOD = [("value", "double"), ("unit", ("enum", "TimeUnit", len(TIME_UNITS)))]


def unit_symbols(schema):
    symbols = list(schema.fields[1].type.fields[1].type.symbols)
    return [] if symbols == TIME_UNITS else [f"unit symbols {symbols}"]


RECORDS = {
    "ResetManagerInfo.avsc": Record(
        "ResetManagerInfo",
        [("reset_cycles", "int"), ("running_period", PERIOD)],
        good=[
            {"reset_cycles": 3, "running_period": {"value": 1.0, "unit": "MS"}},
            {"reset_cycles": 0, "running_period": {"value": 2.5, "unit": "US"}},
        ],
        bad=[
            {"reset_cycles": "3", "running_period": {"value": 1.0, "unit": "MS"}},
            {"reset_cycles": 3, "running_period": {"value": 1.0, "unit": "MIN"}},
            {"reset_cycles": 3},
        ],
        extra=unit_symbols,
    ),
}

if __name__ == "__main__":
    schema_check.main(RECORDS)
