"""Checks the shipped configuration with the reference Avro implementation: the index validates against
configfiles.avsc, every entry's data file validates against its schema, every component of the platform finds
its record under the key its reader builds from the instance name, and the module routes, the processor FIFO
adapter's windows and the netlist's FIFO bindings tell one story. The platform's ids, bus windows, FIFO
windows and the FIFOs behind the modules' ports come from its own tables (print_platform_tables).

Usage: check_configuration.py CONFIG_DIR PRINT_PLATFORM_TABLES
"""
import json
import os
import subprocess
import sys

import avro.io
import avro.schema

from failures import Failures

APU = "zynq_ultrascale_apu0"
MSA_FIFOS = ["msa_fifo_read0", "msa_fifo_read1", "msa_fifo_read2", "msa_fifo_read3", "msa_fifo_write0",
             "msa_fifo_write1", "msa_fifo_write2", "msa_fifo_write3", "msa_fifo_write4"]
# Keys as the reader of each map builds them from the platform's instance names.
EXPECTED_KEYS = {
    "msa_fifos": MSA_FIFOS,
    "processor_fifos": ["processor_fifo2", "processor_fifo5"],
    "processor_fifo_adapters": ["processor_fifo_adapter1"],
    "modules": ["reception0", "filtering0", "display0"],
    "reset_managers": ["reset_manager0"],
    "monitoring_engines": ["MonitoringEngine"],
    "interconnect_monitoring": ["zynq_ultrascale_interconnect0_monitoring_info",
                                "axi4_interconnect0_monitoring_info"],
    "processor_memories": [APU + ".memories"],
    "processor_debugging": [APU + ".debug"],
    "cpu_caches": [APU + ".cpucache"],
}


def platform_tables(program):
    """What the platform's tables say of the ids and windows the configuration must agree with."""
    tables = json.loads(subprocess.run([program], capture_output=True, text=True, check=True,
                                       timeout=60).stdout)
    ids = {row["name"]: row["id"] for row in tables["component_ids"]}
    # The logic side's slaves find their windows under "<instance>_range".
    ranges = {row["name"] + "_range": (row["base"], row["high"])
              for row in tables["interconnect_maps"]["axi4_interconnect0"]}
    registry = {row["name"]: (row["base"], row["high"]) for row in tables["addressable_components"]}
    window_of, processor_fifo_windows, sides = {}, {}, {}
    for row in tables["fifo_windows"]:
        if row["fifo"].startswith("msa_fifo_"):
            window_of[row["fifo"]] = row["window"]
        else:
            sides.setdefault(row["fifo"], {})[row["side"]] = row["window"]
    for side in sides.values():
        processor_fifo_windows[side["write"]] = side["read"]  # write-side window -> read-side window
    # The netlist: the FIFO behind each module FIFO port, by direction.
    ports = {"read": {}, "write": {}}
    for row in tables["module_fifo_ports"]:
        ports[row["direction"]][row["module"], row["port"]] = row["fifo"]
    return {
        "ports": ports,
        "ids": ids,
        "ranges": ranges,
        "registry": registry,
        "window_of": window_of,
        "processor_fifo_windows": processor_fifo_windows,
        "software_tasks": {id for name, id in ids.items() if name.startswith("task")},
    }


def load(directory, path):
    with open(os.path.join(directory, path), encoding="utf-8") as f:
        return f.read()


def main(config, tables_program):
    failures = Failures()
    check = failures.check
    tables = platform_tables(tables_program)
    ids, window_of = tables["ids"], tables["window_of"]
    processor_fifo_windows, software_tasks = tables["processor_fifo_windows"], tables["software_tasks"]
    expected_keys = dict(EXPECTED_KEYS, address_ranges=sorted(tables["ranges"]))

    index_schema = avro.schema.parse(load(config, "configfiles.avsc"))
    index = json.loads(load(config, "configfiles.json"))
    check(avro.io.validate(index_schema, index), "configfiles.json does not match configfiles.avsc")

    records = {}
    for map_name, entries in index.items():
        if map_name == "label":
            continue
        check(sorted(entries) == sorted(expected_keys.get(map_name, [])),
              f"{map_name}: keys {sorted(entries)}, expected {sorted(expected_keys.get(map_name, []))}")
        for key, entry in entries.items():
            try:
                schema = avro.schema.parse(load(config, entry["schema"]))
                datum = json.loads(load(config, entry["file"]))
            except (OSError, ValueError, avro.errors.SchemaParseException) as error:
                check(False, f"{map_name}[{key}]: {error}")
                continue
            check(avro.io.validate(schema, datum), f"{map_name}[{key}]: {entry['file']} does not match "
                                                   f"{entry['schema']}")
            records[key] = datum
    if failures:
        return failures.report()

    for key, window in tables["ranges"].items():
        check((records[key]["base_address"], records[key]["high_address"]) == window,
              f"{key}: {records[key]}, the interconnect's map has {window}")
        check(tables["registry"].get(key[:-len("_range")]) == window,
              f"{key}: the registry's window {tables['registry'].get(key[:-len('_range')])}, the map's {window}")
    check(records["MonitoringEngine"]["enabled"] is False, "monitoring is enabled by default")

    windows = {row["fifo_index"]: row for row in records["processor_fifo_adapter1"]["fifos"]}
    check(len(windows) == len(records["processor_fifo_adapter1"]["fifos"]), "a window is listed twice")

    def ends(k):
        """(source, target) of window k as the bus monitor names them."""
        row = windows[k]
        return (row["first_id"], row["second_id"]) if row["first_is_source"] else (row["second_id"], row["first_id"])

    modules = sorted({module for direction in tables["ports"].values() for module, _ in direction})
    for (module, direction) in [(m, d) for d in ("read", "write") for m in modules]:
        ports = tables["ports"][direction]
        routes = records[module][f"module_{direction}_routes"]
        bound = {port for (owner, port) in ports if owner == module}
        check(sorted(r["port_index"] for r in routes) == sorted(bound),
              f"{module}: {direction} routes use ports {[r['port_index'] for r in routes]}, bound are {bound}")
        for r in routes:
            fifo = ports.get((module, r["port_index"]))
            if fifo is None:
                continue
            task = r["destination_id"]
            check(r["is_sw"] and task in software_tasks and r["data_width"] == 4,
                  f"{module}: route {r} is not a 4-byte route to a software task")
            expected = (task, ids[module]) if direction == "read" else (ids[module], task)
            check(ends(window_of[fifo]) == expected,
                  f"{module}: {direction} port {r['port_index']} ({fifo}, window {window_of[fifo]}) serves task "
                  f"{task}, the window names {ends(window_of[fifo])}")
        check(records[module]["device_routes"] and
              all(d["device_ids"] == [ids["soc_ddr"]] and d["port_index"] == 0
                  for d in records[module]["device_routes"]),
              f"{module}: device routes {records[module]['device_routes']}")
    for module in ("filtering0", "display0"):
        check([(r["destination_id"], r["port_index"]) for r in records[module]["register_read_routes"]] ==
              [(ids["register_file0"], 0)],
              f"{module}: register read routes")
    for write_window, read_window in processor_fifo_windows.items():
        source, target = ends(write_window)
        check(ends(read_window) == (source, target) and {source, target} <= software_tasks,
              f"processor FIFO windows {write_window}/{read_window}: {ends(write_window)}, {ends(read_window)}")
    check(set(windows) == set(window_of.values()) | set(processor_fifo_windows) |
          set(processor_fifo_windows.values()), f"windows configured: {sorted(windows)}")
    return failures.report()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
