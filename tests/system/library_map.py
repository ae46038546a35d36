"""cpp/README.md maps the modelling library: every source file of cpp/ is built by cpp/CMakeLists.txt, and the
map's row of the target that builds it names it (by its name, with or without extension, or by a `*`
pattern), so that a reader finds each file under its area.

Usage: library_map.py CPP_DIR
"""
import fnmatch
import os
import re
import sys

from failures import Failures

LIBRARY = re.compile(r"add_library\((\w+) (?:STATIC|OBJECT|SHARED)\n(.*?)\)", re.S)
ROW = re.compile(r"^\| [^|]+ \| `ombrix::(\w+)`[^|]* \| ([^|]+) \|", re.M)


def main(cpp):
    with open(os.path.join(cpp, "CMakeLists.txt"), encoding="utf-8") as f:
        built = {name: body.split() for name, body in LIBRARY.findall(f.read())}
    with open(os.path.join(cpp, "README.md"), encoding="utf-8") as f:
        rows = {"ombrix_" + target: re.findall(r"`([^`]+)`", files) for target, files in ROW.findall(f.read())}
    failures = Failures()
    on_disk = {f for f in os.listdir(cpp) if f.endswith((".h", ".cpp"))}
    listed = {f for files in built.values() for f in files}
    for f in sorted(on_disk - listed):
        failures.append(f"{f} is built by no target of cpp/CMakeLists.txt")
    for target, files in sorted(built.items()):
        if target not in rows:
            failures.append(f"the map has no row for {target}")
            continue
        patterns = rows[target]
        for f in files:
            stem = f.rsplit(".", 1)[0]
            if not any(fnmatch.fnmatchcase(f, p) or fnmatch.fnmatchcase(stem, p) for p in patterns):
                failures.append(f"{f} ({target}) is not in the map's row of {target}")
    return failures.report()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
