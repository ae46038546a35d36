"""Checks the shipped ModuleRoutingInfo schema with the reference Avro implementation: it parses, lays its
fields out in the order and with the types that the C++ reader decodes, and accepts a sample routing record."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import schema_check  # noqa: E402
from schema_check import Record  # noqa: E402

ROUTE = [("destination_id", "int"), ("port_index", "int"), ("data_width", "int"), ("is_sw", "boolean")]
DEVICE = [("device_info_id", "int"), ("port_index", "int"), ("interconnect_width", "int"),
          ("device_ids", ("array", "int"))]
SAMPLE = {
    "module_read_routes": [{"destination_id": 8, "port_index": 0, "data_width": 4, "is_sw": True}],
    "module_write_routes": [{"destination_id": 1, "port_index": 0, "data_width": 4, "is_sw": True}],
    "register_write_routes": [],
    "register_read_routes": [{"destination_id": 3, "port_index": 0, "data_width": 4, "is_sw": False}],
    "device_routes": [{"device_info_id": 0, "port_index": 0, "interconnect_width": 4, "device_ids": [9]}],
}

RECORDS = {
    "ModuleRoutingInfo.avsc": Record(
        "ModuleRoutingInfo",
        [
            ("module_read_routes", ("array", ROUTE)),
            ("module_write_routes", ("array", ROUTE)),
            ("register_write_routes", ("array", ROUTE)),
            ("register_read_routes", ("array", ROUTE)),
            ("device_routes", ("array", DEVICE)),
        ],
        good=[SAMPLE],
        # A device route without device_ids.
        bad=[dict(SAMPLE, device_routes=[{"device_info_id": 0, "port_index": 0, "interconnect_width": 4}])],
    ),
}

if __name__ == "__main__":
    schema_check.main(RECORDS)
