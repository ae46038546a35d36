"""cpp/README.md maps the modelling library: the map has one row per target of cpp/CMakeLists.txt, no more and
no fewer; every source file of cpp/ is built by one of those targets, and the row of the target that builds it
names it (by its name, with or without extension, or by a `*` pattern), so that a reader finds each file under
its area; and the test folders a row names exist and carry their own name as their tests' label.

Usage: library_map.py CPP_DIR
"""
import fnmatch
import os
import re
import sys

from failures import Failures

LIBRARY = re.compile(r"add_library\((\w+) (STATIC|OBJECT|SHARED|INTERFACE)\n?(.*?)\)", re.S)
ROW = re.compile(r"^\| [^|]+ \| `ombrix::(\w+)`[^|]* \| ([^|]+) \| ([^|]+) \|", re.M)
AREA = re.compile(r"^ombrix_test_area\((\w+)\)", re.M)


def main(cpp):
    with open(os.path.join(cpp, "CMakeLists.txt"), encoding="utf-8") as f:
        built = {name: body.split() for name, _, body in LIBRARY.findall(f.read())}
    with open(os.path.join(cpp, "README.md"), encoding="utf-8") as f:
        rows = {"ombrix_" + target: (re.findall(r"`([^`]+)`", files), re.findall(r"`tests/(\w+)`", tests))
                for target, files, tests in ROW.findall(f.read())}
    failures = Failures()
    on_disk = {f for f in os.listdir(cpp) if f.endswith((".h", ".cpp"))}
    listed = {f for files in built.values() for f in files}
    for f in sorted(on_disk - listed):
        failures.append(f"{f} is built by no target of cpp/CMakeLists.txt")
    for target in sorted(set(rows) - set(built)):
        failures.append(f"the map has a row for {target}, which cpp/CMakeLists.txt does not build")
    for target, files in sorted(built.items()):
        if target not in rows:
            failures.append(f"the map has no row for {target}")
            continue
        patterns = rows[target][0]
        for f in files:
            stem = f.rsplit(".", 1)[0]
            if not any(fnmatch.fnmatchcase(f, p) or fnmatch.fnmatchcase(stem, p) for p in patterns):
                failures.append(f"{f} ({target}) is not in the map's row of {target}")
    tests = os.path.join(os.path.dirname(os.path.abspath(cpp)), "tests")
    for target, (_, folders) in sorted(rows.items()):
        for folder in folders:
            try:
                with open(os.path.join(tests, folder, "CMakeLists.txt"), encoding="utf-8") as f:
                    areas = AREA.findall(f.read())
            except OSError:
                failures.append(f"{target}: no test folder tests/{folder}")
                continue
            if areas != [folder]:
                failures.append(f"{target}: tests/{folder} labels its tests {areas}")
    return failures.report()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
