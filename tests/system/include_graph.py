"""Every `#include "..."` of the project against the target graph: a file may include the files of its own
target, of the targets that target links, and of what those pass on to their users (their public and
interface links, and so on), as CMake hands usage requirements on. So a header that only compiles because
some other target happens to bring it along cannot go unseen, and what a target may include follows from its
`target_link_libraries` alone.

A file belongs to the libraries that list it; a file that no library lists belongs to the programs that list
it (the fuzz harnesses compile some of cpp/'s sources themselves: those stay the library's). A program or a
harness that compiles a header-only piece of a library itself lists that header among its sources. An
included file of the project that no target lists is a failure too: nobody could say who may include it.

Usage: include_graph.py CMAKE SOURCE_DIR [CMAKE_OPTION ...]
"""
import glob
import json
import os
import re
import shutil
import sys
import tempfile

from failures import Failures
from target_graph import configure, read_graph

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
LIBRARY_TYPES = ("STATIC_LIBRARY", "OBJECT_LIBRARY", "SHARED_LIBRARY", "MODULE_LIBRARY", "INTERFACE_LIBRARY")


def read_code_model(build):
    """{target: (type, [source paths from the source root])} of the file API's code model."""
    reply = os.path.join(build, ".cmake", "api", "v1", "reply")
    with open(sorted(glob.glob(os.path.join(reply, "index-*.json")))[-1]) as f:
        index = json.load(f)
    with open(os.path.join(reply, index["reply"]["codemodel-v2"]["jsonFile"])) as f:
        codemodel = json.load(f)
    targets = {}
    for entry in codemodel["configurations"][0]["targets"]:
        with open(os.path.join(reply, entry["jsonFile"])) as f:
            target = json.load(f)
        sources = [os.path.normpath(s["path"]) for s in target.get("sources", [])]
        targets[target["name"]] = (target["type"], sources)
    return targets


def listings(targets):
    """({file: targets that list it}, {file: the targets it belongs to}), files of the project only."""
    libraries, programs = {}, {}
    for name, (kind, sources) in targets.items():
        for path in sources:
            if os.path.isabs(path) or path.startswith(".."):
                continue
            (libraries if kind in LIBRARY_TYPES else programs).setdefault(path, set()).add(name)
    files = set(libraries) | set(programs)
    listed = {path: libraries.get(path, set()) | programs.get(path, set()) for path in files}
    home = {path: libraries.get(path) or programs[path] for path in files}
    return listed, home


def usable(links, how, target):
    """The targets whose files `target` may include: itself, what it links, and what those pass on."""
    seen, todo = {target}, []
    for linked in links.get(target, ()):
        # What a target links for its users only is no part of its own build.
        if how[target, linked] != "interface":
            seen.add(linked)
            todo.append(linked)
    while todo:
        current = todo.pop()
        for linked in links.get(current, ()):
            if how[current, linked] != "private" and linked not in seen:
                seen.add(linked)
                todo.append(linked)
    return seen


def main(cmake, source, options):
    failures = Failures()
    work = tempfile.mkdtemp(prefix="include_graph_")
    try:
        build = configure(cmake, source, options, work)
        links, _, how = read_graph(build)
        targets = read_code_model(build)
    finally:
        shutil.rmtree(work, ignore_errors=True)

    listed, home = listings(targets)
    may_include = {}
    checked = 0
    for path, owners in sorted(home.items()):
        if not path.endswith((".h", ".hpp", ".cpp", ".c")):
            continue
        with open(os.path.join(source, path), encoding="utf-8") as f:
            text = f.read()
        for included in INCLUDE.findall(text):
            if not os.path.isfile(os.path.join(source, included)):
                continue  # not a file of the project (a header of a library outside it)
            checked += 1
            if included not in listed:
                failures.append(f"{path} includes {included}, which no target lists")
                continue
            for owner in sorted(owners):
                if owner not in may_include:
                    may_include[owner] = usable(links, how, owner)
                if not listed[included] & may_include[owner]:
                    failures.append(f"{path} ({owner}) includes {included} ({', '.join(sorted(home[included]))}),"
                                    f" which {owner} does not link")
    if checked < 1000:
        failures.append(f"only {checked} includes of the project's files found")
    return failures.report()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2], sys.argv[3:]))
