"""What the schema checks of each area share: parse a shipped schema with the reference Avro implementation,
describe its fields the way the C++ readers decode them, and compare that layout, the record's name and its
verdict on sample records with what the area expects.

An area's script lists its records and ends with `schema_check.main(RECORDS)`; the schema folder is its one
argument.
"""
import dataclasses
import os
import sys

import avro.io
import avro.schema

# The kernel's time units in the order of TimeUnit's values 0 to 5.
TIME_UNITS = ["FS", "PS", "NS", "US", "MS", "SEC"]


@dataclasses.dataclass
class Record:
    """What one schema file must hold."""

    name: str  # the record's name
    layout: list  # its fields as shape() describes them
    good: list  # records it must accept
    bad: list = ()  # records it must refuse
    extra: object = None  # further checks of a schema laid out as expected: schema -> failure texts


def shape(t):
    """A record as the list of its (field, shape) pairs, an array, map or union with the shapes of what it
    holds, an enumeration with its name and number of symbols (the readers decode the index), else the type."""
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


def failures(schema_dir, file_name, expected):
    with open(os.path.join(schema_dir, file_name)) as f:
        schema = avro.schema.parse(f.read())
    found = []
    if schema.name != expected.name:
        found.append(f"record named {schema.name}, expected {expected.name}")
    if shape(schema) != expected.layout:
        found.append(f"fields {shape(schema)}, expected {expected.layout}")
    elif expected.extra:
        found += expected.extra(schema)
    found += [f"sample record refused: {r}" for r in expected.good if not avro.io.validate(schema, r)]
    found += [f"faulty record accepted: {r}" for r in expected.bad if avro.io.validate(schema, r)]
    return found


def run(schema_dir, records):
    """Checks every file of `records` (file name -> Record); prints each failure, returns the exit status."""
    status = 0
    for file_name, expected in records.items():
        for failure in failures(schema_dir, file_name, expected):
            print(f"{file_name}: {failure}")
            status = 1
    return status


def main(records):
    sys.exit(run(sys.argv[1], records))
