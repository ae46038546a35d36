"""Checks the shipped configuration with the reference Avro implementation: the index validates against
configfiles.avsc, every entry's data file validates against its schema, every component of the platform finds
its record under the key its reader builds from the instance name, and the module routes, the processor FIFO
adapter's windows and the netlist's FIFO bindings tell one story.

Usage: check_configuration.py CONFIG_DIR
"""
import json
import os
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
    "address_ranges": ["processor_fifo_adapter1_range", "register_adapter0_range", "simulation_helper0_range",
                       "pic0_range"],
    "reset_managers": ["reset_manager0"],
    "monitoring_engines": ["MonitoringEngine"],
    "interconnect_monitoring": ["zynq_ultrascale_interconnect0_monitoring_info",
                                "axi4_interconnect0_monitoring_info"],
    "processor_memories": [APU + ".memories"],
    "processor_debugging": [APU + ".debug"],
    "cpu_caches": [APU + ".cpucache"],
}
# Bus windows of the memory map.
WINDOWS = {"processor_fifo_adapter1_range": 0xA4000000, "register_adapter0_range": 0xA4001000,
           "simulation_helper0_range": 0xA4002000, "pic0_range": 0xA4003000}
# The netlist: the FIFO behind each module FIFO port, and the adapter window of each FIFO side.
MODULE_IDS = {"reception0": 6, "filtering0": 5, "display0": 2}
READ_PORTS = {("reception0", 0): "msa_fifo_write2", ("reception0", 1): "msa_fifo_write1",
              ("filtering0", 0): "msa_fifo_write3", ("filtering0", 1): "msa_fifo_write4",
              ("display0", 0): "msa_fifo_write0"}
WRITE_PORTS = {("reception0", 0): "msa_fifo_read1", ("filtering0", 0): "msa_fifo_read2",
               ("filtering0", 1): "msa_fifo_read3", ("display0", 0): "msa_fifo_read0"}
WINDOW_OF = {"msa_fifo_write1": 0, "msa_fifo_write0": 1, "msa_fifo_read0": 2, "msa_fifo_write2": 3,
             "msa_fifo_read1": 4, "msa_fifo_write4": 6, "msa_fifo_write3": 17, "msa_fifo_read2": 18,
             "msa_fifo_read3": 19}
PROCESSOR_FIFO_WINDOWS = {5: 10, 9: 8}  # write-side window -> read-side window of one processor FIFO
SOFTWARE_TASKS = {1, 4, 7, 8}


def load(directory, path):
    with open(os.path.join(directory, path), encoding="utf-8") as f:
        return f.read()


def main(config):
    failures = Failures()
    check = failures.check

    index_schema = avro.schema.parse(load(config, "configfiles.avsc"))
    index = json.loads(load(config, "configfiles.json"))
    check(avro.io.validate(index_schema, index), "configfiles.json does not match configfiles.avsc")

    records = {}
    for map_name, entries in index.items():
        if map_name == "label":
            continue
        check(sorted(entries) == sorted(EXPECTED_KEYS.get(map_name, [])),
              f"{map_name}: keys {sorted(entries)}, expected {sorted(EXPECTED_KEYS.get(map_name, []))}")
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

    for key, base in WINDOWS.items():
        check((records[key]["base_address"], records[key]["high_address"]) == (base, base + 0xFFF),
              f"{key}: {records[key]}")
    check(records["MonitoringEngine"]["enabled"] is False, "monitoring is enabled by default")

    windows = {row["fifo_index"]: row for row in records["processor_fifo_adapter1"]["fifos"]}
    check(len(windows) == len(records["processor_fifo_adapter1"]["fifos"]), "a window is listed twice")

    def ends(k):
        """(source, target) of window k as the bus monitor names them."""
        row = windows[k]
        return (row["first_id"], row["second_id"]) if row["first_is_source"] else (row["second_id"], row["first_id"])

    for (module, direction, ports) in [(m, "read", READ_PORTS) for m in MODULE_IDS] + \
                                      [(m, "write", WRITE_PORTS) for m in MODULE_IDS]:
        routes = records[module][f"module_{direction}_routes"]
        bound = {port for (owner, port) in ports if owner == module}
        check(sorted(r["port_index"] for r in routes) == sorted(bound),
              f"{module}: {direction} routes use ports {[r['port_index'] for r in routes]}, bound are {bound}")
        for r in routes:
            fifo = ports.get((module, r["port_index"]))
            if fifo is None:
                continue
            task = r["destination_id"]
            check(r["is_sw"] and task in SOFTWARE_TASKS and r["data_width"] == 4,
                  f"{module}: route {r} is not a 4-byte route to a software task")
            expected = (task, MODULE_IDS[module]) if direction == "read" else (MODULE_IDS[module], task)
            check(ends(WINDOW_OF[fifo]) == expected,
                  f"{module}: {direction} port {r['port_index']} ({fifo}, window {WINDOW_OF[fifo]}) serves task "
                  f"{task}, the window names {ends(WINDOW_OF[fifo])}")
        check(records[module]["device_routes"] and all(d["device_ids"] == [9] and d["port_index"] == 0
                                                       for d in records[module]["device_routes"]),
              f"{module}: device routes {records[module]['device_routes']}")
    for module in ("filtering0", "display0"):
        check([(r["destination_id"], r["port_index"]) for r in records[module]["register_read_routes"]] == [(3, 0)],
              f"{module}: register read routes")
    for write_window, read_window in PROCESSOR_FIFO_WINDOWS.items():
        source, target = ends(write_window)
        check(ends(read_window) == (source, target) and {source, target} <= SOFTWARE_TASKS,
              f"processor FIFO windows {write_window}/{read_window}: {ends(write_window)}, {ends(read_window)}")
    check(set(windows) == set(WINDOW_OF.values()) | set(PROCESSOR_FIFO_WINDOWS) |
          set(PROCESSOR_FIFO_WINDOWS.values()), f"windows configured: {sorted(windows)}")
    return failures.report()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
