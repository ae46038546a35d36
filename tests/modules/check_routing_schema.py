"""Checks the shipped ModuleRoutingInfo schema with the reference Avro implementation: it parses, lays its
fields out in the order and with the types that the C++ reader decodes, and accepts a sample routing record."""
import os
import sys

import avro.io
import avro.schema

ROUTE = [("destination_id", "int"), ("port_index", "int"), ("data_width", "int"), ("is_sw", "boolean")]
DEVICE = [("device_info_id", "int"), ("port_index", "int"), ("interconnect_width", "int"),
          ("device_ids", ("array", "int"))]
EXPECTED = [
    ("module_read_routes", ("array", ROUTE)),
    ("module_write_routes", ("array", ROUTE)),
    ("register_write_routes", ("array", ROUTE)),
    ("register_read_routes", ("array", ROUTE)),
    ("device_routes", ("array", DEVICE)),
]
SAMPLE = {
    "module_read_routes": [{"destination_id": 8, "port_index": 0, "data_width": 4, "is_sw": True}],
    "module_write_routes": [{"destination_id": 1, "port_index": 0, "data_width": 4, "is_sw": True}],
    "register_write_routes": [],
    "register_read_routes": [{"destination_id": 3, "port_index": 0, "data_width": 4, "is_sw": False}],
    "device_routes": [{"device_info_id": 0, "port_index": 0, "interconnect_width": 4, "device_ids": [9]}],
}


def layout(record):
    fields = []
    for field in record.fields:
        t = field.type
        if t.type == "array":
            fields.append((field.name, ("array", layout(t.items) if t.items.type == "record" else t.items.type)))
        else:
            fields.append((field.name, t.type))
    return fields


def main(schema_dir):
    with open(os.path.join(schema_dir, "ModuleRoutingInfo.avsc")) as f:
        schema = avro.schema.parse(f.read())
    failures = 0
    if schema.name != "ModuleRoutingInfo":
        print(f"record named {schema.name}, expected ModuleRoutingInfo")
        failures += 1
    if layout(schema) != EXPECTED:
        print(f"fields {layout(schema)}, expected {EXPECTED}")
        failures += 1
    if not avro.io.validate(schema, SAMPLE):
        print("sample record refused")
        failures += 1
    wrong = dict(SAMPLE, device_routes=[{"device_info_id": 0, "port_index": 0, "interconnect_width": 4}])
    if avro.io.validate(schema, wrong):
        print("device route without device_ids accepted")
        failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
