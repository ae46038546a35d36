"""What the schema checks of each area share: parse a shipped schema with the reference Avro implementation,
describe its fields the way the C++ readers decode them, and compare that layout, the record's name and its
verdict on sample records with what the area expects.

An area's script lists its records and ends with `schema_check.main(RECORDS)`; the schema folder is its one
argument. Run as `schema_check.py --documented DIR`, it checks instead that every schema file below DIR says what
each of its records, enumerations and fields means.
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


def undocumented(t, seen=None):
    """Failure texts for each record or enumeration of `t` and each field without a doc; a named type is looked at
    once, where it is defined."""
    seen = set() if seen is None else seen
    if t.type in ("record", "enum"):
        if t.fullname in seen:
            return []
        seen.add(t.fullname)
        found = [] if (t.doc or "").strip() else [f"{t.type} {t.fullname} has no doc"]
        for f in t.fields if t.type == "record" else []:
            if not (f.doc or "").strip():
                found.append(f"field {t.fullname}.{f.name} has no doc")
            found += undocumented(f.type, seen)
        return found
    if t.type == "array":
        return undocumented(t.items, seen)
    if t.type == "map":
        return undocumented(t.values, seen)
    if t.type == "union":
        return [text for branch in t.schemas for text in undocumented(branch, seen)]
    return []


# Schemas whose missing docs the check must find, in records nested in arrays, maps and unions alike.
UNDOCUMENTED_CASES = [
    ('{"type": "record", "name": "R", "fields": [{"name": "a", "doc": " ", "type": "int"}]}',
     ["record R has no doc", "field R.a has no doc"]),
    ('{"type": "record", "name": "R", "doc": "d", "fields": [{"name": "a", "doc": "d", "type": {"type": "array", '
     '"items": {"type": "record", "name": "S", "doc": "d", "fields": [{"name": "b", "type": "long"}]}}}, '
     '{"name": "c", "doc": "d", "type": {"type": "map", "values": "S"}}]}',
     ["field S.b has no doc"]),
    ('{"type": "record", "name": "R", "doc": "d", "fields": [{"name": "a", "doc": "d", "type": ["null", '
     '{"type": "enum", "name": "E", "symbols": ["X"]}]}]}',
     ["enum E has no doc"]),
]


def documented(directory):
    """Checks every .avsc below `directory` with `undocumented`; prints each failure, returns the exit status."""
    status = 0
    for schema_text, expected in UNDOCUMENTED_CASES:
        found = undocumented(avro.schema.parse(schema_text))
        if found != expected:
            print(f"check of docs found {found} in {schema_text}, expected {expected}")
            status = 1
    files = sorted(os.path.join(root, name) for root, _, names in os.walk(directory) for name in names
                   if name.endswith(".avsc"))
    if not files:
        print(f"no schema file below {directory}")
        status = 1
    for path in files:
        with open(path) as f:
            for failure in undocumented(avro.schema.parse(f.read())):
                print(f"{os.path.relpath(path, directory)}: {failure}")
                status = 1
    print(f"{len(files)} schema files checked")
    return status


def main(records):
    sys.exit(run(sys.argv[1], records))


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] != "--documented":
        sys.exit("usage: schema_check.py --documented DIR")
    sys.exit(documented(sys.argv[2]))
