"""The build's target graph, as `cmake --graphviz` draws it for a fresh configuration of the source tree: the
links between targets form no cycle; only the processor area links the transport and libelf, so the FIFO
area's tests reach neither; the libraries below the core (reports, Avro layer, configuration records, global
stop, monitoring engine, the image link) reach no SystemC; every target of the project reaches the build
options. The FIFO test binary of this build must also not load libelf (readelf).

Usage: target_graph.py CMAKE SOURCE_DIR FIFO_TEST_BINARY [CMAKE_OPTION ...]
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

from failures import Failures

NODE = re.compile(r'^\s*"(node\d+)" \[ label = "([^"\\]*)(?:\\n[^"]*)?", shape = (\w+) \];$')
EDGE = re.compile(r'^\s*"(node\d+)" -> "(node\d+)"(?: \[ style = (\w+) \])?')

TRANSPORT, LIBELF, SYSTEMC = "ombrix_parvex", "PkgConfig::LIBELF", "PkgConfig::SYSTEMC"
PROCESSOR = "ombrix_processor"
FIFO_TESTS = ["fifo_channel_test", "fifo_adapters_test", "monitorable_fifo_test", "fifo_modules_test",
              "fifo_exits_test", "fifo_probe", "processor_fifo_adapter_test", "fifo_storage_test"]
WITHOUT_SYSTEMC = ["ombrix_report", "ombrix_avro", "ombrix_config", "ombrix_global_stop",
                   "ombrix_monitoring_engine", "ombrix_platform_base", "global_stop_test"]


# How `cmake --graphviz` draws the three kinds of link.
STYLES = {None: "public", "solid": "public", "dotted": "private", "dashed": "interface"}


def configure(cmake, source, options, work):
    """Configures the source tree in a build tree of its own under `work`, with the target graph drawn and the
    code model of the file API written; returns that build tree."""
    build = os.path.join(work, "build")
    os.makedirs(os.path.join(build, ".cmake", "api", "v1", "query"))
    open(os.path.join(build, ".cmake", "api", "v1", "query", "codemodel-v2"), "w").close()
    with open(os.path.join(build, "CMakeGraphVizOptions.cmake"), "w") as file:
        file.write("set(GRAPHVIZ_GENERATE_PER_TARGET FALSE)\nset(GRAPHVIZ_GENERATE_DEPENDERS FALSE)\n")
    dot = os.path.join(build, "targets.dot")
    configure = subprocess.run([cmake, "-S", source, "-B", build, f"--graphviz={dot}", *options],
                               capture_output=True, text=True, timeout=120)
    if configure.returncode != 0:
        raise SystemExit(f"configuring failed:\n{configure.stdout[-3000:]}{configure.stderr[-3000:]}")
    return build


def read_graph(build):
    """Returns ({target: set of targets it links}, {target: node shape}, {(target, linked): how}) of a build
    tree made by configure; `how` is "public", "private" or "interface"."""
    names, shapes, links, how = {}, {}, {}, {}
    with open(os.path.join(build, "targets.dot")) as file:
        for line in file:
            node = NODE.match(line)
            if node:
                names[node.group(1)] = node.group(2)
                shapes[node.group(2)] = node.group(3)
                links.setdefault(node.group(2), set())
                continue
            edge = EDGE.match(line)
            if edge:
                target, linked = names[edge.group(1)], names[edge.group(2)]
                links[target].add(linked)
                how[target, linked] = STYLES[edge.group(3)]
    return links, shapes, how


def find_cycle(links):
    """A list of targets that link round in a cycle, or None."""
    state, path = {}, []

    def visit(target):
        state[target] = "open"
        path.append(target)
        for linked in sorted(links[target]):
            if state.get(linked) == "open":
                return path[path.index(linked):] + [linked]
            if linked not in state:
                cycle = visit(linked)
                if cycle:
                    return cycle
        state[target] = "done"
        path.pop()
        return None

    for target in sorted(links):
        if target not in state:
            cycle = visit(target)
            if cycle:
                return cycle
    return None


def reached(links, target):
    seen, todo = set(), [target]
    while todo:
        for linked in links[todo.pop()]:
            if linked not in seen:
                seen.add(linked)
                todo.append(linked)
    return seen


def main(cmake, source, fifo_binary, options):
    failures = Failures()
    work = tempfile.mkdtemp(prefix="target_graph_")
    try:
        links, shapes, _ = read_graph(configure(cmake, source, options, work))
    finally:
        shutil.rmtree(work, ignore_errors=True)

    cycle = find_cycle(links)
    if cycle:
        failures.append("cycle: " + " -> ".join(cycle))

    for dependency in (TRANSPORT, LIBELF):
        direct = sorted(t for t, linked in links.items() if dependency in linked and t.startswith("ombrix_"))
        if direct != [PROCESSOR]:
            failures.append(f"libraries that link {dependency}: {direct}")
    for test in FIFO_TESTS:
        if test not in links:
            failures.append(f"no target {test}")
            continue
        forbidden = reached(links, test) & {TRANSPORT, LIBELF, PROCESSOR}
        if forbidden:
            failures.append(f"{test} links {sorted(forbidden)}")
    for target in WITHOUT_SYSTEMC:
        if target not in links:
            failures.append(f"no target {target}")
        elif SYSTEMC in reached(links, target):
            failures.append(f"{target} links SystemC")

    # The project's own targets are those without a namespace, bar plain system libraries and custom targets.
    own = [t for t in links if "::" not in t and shapes[t] not in ("septagon", "box")]
    own = [t for t in own if t != "ombrix_build_options"]
    without_options = sorted(t for t in own if "ombrix_build_options" not in reached(links, t))
    if without_options:
        failures.append(f"targets without the build options: {without_options}")
    if len(own) < 100:
        failures.append(f"only {len(own)} targets of the project in the graph")

    dynamic = subprocess.run(["readelf", "-d", fifo_binary], capture_output=True, text=True, timeout=60)
    if dynamic.returncode != 0 or "libc.so" not in dynamic.stdout:
        failures.append(f"readelf -d {fifo_binary}: {dynamic.stderr}")
    elif "libelf" in dynamic.stdout:
        failures.append(f"{fifo_binary} loads libelf")

    return failures.report()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]))
