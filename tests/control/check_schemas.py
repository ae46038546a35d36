"""Checks the reset manager's shipped schema with the reference Avro implementation: it parses, lays its fields
out in the order and with the types that the C++ reader decodes (the clock unit's symbols in the order of the
kernel's time units), and accepts sample records and refuses a bad one."""
import os
import sys

import avro.io
import avro.schema

EXPECTED_FIELDS = [("reset_cycles", "int"), ("running_period", "record")]
EXPECTED_PERIOD = [("value", "double"), ("unit", "enum")]
# TimeUnit values 0 to 5: fs, ps, ns, us, ms, s.
EXPECTED_UNITS = ["FS", "PS", "NS", "US", "MS", "SEC"]

GOOD = [
    {"reset_cycles": 3, "running_period": {"value": 1.0, "unit": "MS"}},
    {"reset_cycles": 0, "running_period": {"value": 2.5, "unit": "US"}},
]
BAD = [
    {"reset_cycles": "3", "running_period": {"value": 1.0, "unit": "MS"}},
    {"reset_cycles": 3, "running_period": {"value": 1.0, "unit": "MIN"}},
    {"reset_cycles": 3},
]


def fields(record):
    return [(f.name, f.type.type) for f in record.fields]


def main(schema_dir):
    failures = []
    with open(os.path.join(schema_dir, "ResetManagerInfo.avsc")) as f:
        schema = avro.schema.parse(f.read())
    if schema.name != "ResetManagerInfo":
        failures.append(f"record named {schema.name}")
    if fields(schema) != EXPECTED_FIELDS:
        failures.append(f"fields {fields(schema)}")
    else:
        period = schema.fields[1].type
        if fields(period) != EXPECTED_PERIOD:
            failures.append(f"running_period fields {fields(period)}")
        elif list(period.fields[1].type.symbols) != EXPECTED_UNITS:
            failures.append(f"unit symbols {period.fields[1].type.symbols}")
    failures += [f"refused {r}" for r in GOOD if not avro.io.validate(schema, r)]
    failures += [f"accepted {r}" for r in BAD if avro.io.validate(schema, r)]
    for failure in failures:
        print("ResetManagerInfo.avsc:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
