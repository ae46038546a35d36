"""Checks the shipped schemas of the library core's records with the reference Avro implementation: each
parses, lays its fields out in the order and with the types that the C++ readers decode, and accepts a
sample record."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import schema_check  # noqa: E402
from schema_check import Record  # noqa: E402

# Field layouts as the readers in src/hw/src/json/headers decode them (nested records as lists).
RECORDS = {
    "AddressRangeInfo.avsc": Record(
        "AddressRangeInfo",
        [("base_address", "long"), ("high_address", "long")],
        [{"base_address": 0x1A4000000, "high_address": 0xA4000FFF}],
    ),
    "ProcessorFifoAdapter.avsc": Record(
        "ProcessorFifoAdapter",
        [("fifos", ("array", [("fifo_index", "int"), ("first_is_source", "boolean"), ("first_id", "int"),
                              ("second_id", "int")]))],
        [{"fifos": [{"fifo_index": 0, "first_is_source": True, "first_id": 6, "second_id": 1}]}],
    ),
}

if __name__ == "__main__":
    schema_check.main(RECORDS)
