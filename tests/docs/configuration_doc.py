"""The configuration page against the shipped configuration: every map of the index with its keys and its
schema files, the values the page gives for each map as the records hold them, and the modules' routes.

Usage: configuration_doc.py PAGE CONFIG_DIR
"""
import json
import os
import re
import sys

import doc_text

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "system"))
from failures import Failures  # noqa: E402


def names(cell):
    return re.findall(r"`([^`]+)`", cell)


def clock(c):
    return f"{c['value']:g} {c['unit'].lower()}"


def fifo_values(records, triggers):
    """The page's words for a set of FIFO records that all agree, or None when they do not."""
    facts = {(tuple(r[t] for t in triggers), clock(r["read_clock"]), clock(r["write_clock"]), r["latency"])
             for r in records}
    if len(facts) != 1:
        return None
    (trigger, read, write, latency), = facts
    sides = f"`{trigger[0]}`" + (" on both sides" if len(trigger) == 2 else "")
    if len(set(trigger)) != 1 or read != write:
        return None
    return f"every one: {sides}; read and write clocks of {read}; a latency of {latency} clock per word"


def expected_values(map_name, records, config):
    """What the page must say the map's records hold."""
    values = list(records.values())
    if map_name == "msa_fifos":
        return fifo_values(values, ["trigger_type"])
    if map_name == "processor_fifos":
        return fifo_values(values, ["read_trigger_type", "write_trigger_type"])
    if map_name == "processor_fifo_adapters":
        windows = [w["fifo_index"] for w in values[0]["fifos"]]
        return f"{len(windows)} windows: {', '.join(map(str, windows))} (see [the memory map](memory_map.md))"
    if map_name == "address_ranges":
        return ", ".join(f"{r['base_address']} to {r['high_address']} (0x{r['base_address']:08X} to "
                         f"0x{r['high_address']:08X})" for r in values)
    if map_name == "reset_managers":
        r = values[0]
        period = r["running_period"]
        return (f"a pulse of {r['reset_cycles']} clock periods ({r['reset_cycles'] * 10} ns); a report every "
                f"{period['value']:g} {period['unit'].lower()}, printed only when verbose (it is not)")
    if map_name == "monitoring_engines":
        r = values[0]
        plugin = "the recording plug-in" if r["plugin_path"].endswith("libombrix_recording_plugin.so") else r["plugin_path"]
        memories = "; ".join(f"the DDR (id {m['memory_id']}) of {m['size']} bytes" for m in r["memory_sizes"])
        return (f"{'on' if r['enabled'] else 'off'}; {plugin} with `{r['plugin_argument']}`; the names of the "
                f"{len(r['component_names'])} component ids; {memories}; "
                f"{'no FIFO connections' if not r['fifo_connectivities'] else 'FIFO connections'}")
    if map_name == "interconnect_monitoring":
        adapters = {tuple(r["adapter_names"]) for r in values}
        return f"`{adapters.pop()[0]}` behind both" if len(adapters) == 1 and len(values) == 2 else None
    if map_name == "processor_debugging":
        return f"`{values[0]['debug_ready_file']}`"
    if map_name == "processor_memories":
        r = values[0]
        if r["data_memory"] != r["instruction_memory"]:
            return None
        return f"both {r['data_memory']['low']} to {r['data_memory']['high']}, the DDR"
    if map_name == "cpu_caches":
        return "none" if not values[0]["caches"] else None
    if map_name == "modules":
        return "the routes below"
    return None


def route_cell(routes):
    return ", ".join(f"{r['port_index']}: task {r['destination_id']}" for r in routes) or "none"


def main(page, config):
    failures = Failures()
    check = failures.check
    text = doc_text.read(page)
    with open(os.path.join(config, "configfiles.json")) as f:
        index = json.load(f)
    maps = {k: v for k, v in index.items() if k != "label" and not k.startswith("reserved_map_")}

    rows = doc_text.table(text, "Index map", "Keys", "Schema", "What it configures", "Values shipped")["rows"]
    documented = [m for row in rows for m in names(row[0])]
    check(sorted(documented) == sorted(maps), f"maps on the page {sorted(documented)}, in the index {sorted(maps)}")
    records = {}
    for map_name, entries in maps.items():
        for key, entry in entries.items():
            with open(os.path.join(config, entry["file"])) as f:
                records.setdefault(map_name, {})[key] = json.load(f)
    for row in rows:
        row_maps = names(row[0])
        keys = [k for m in row_maps for k in maps.get(m, {})]
        check(names(row[1]) == keys or (not keys and row[1] == "none"),
              f"{row_maps}: the page lists keys {names(row[1])}, the index {keys}")
        schemas = sorted({os.path.basename(e["schema"]) for m in row_maps for e in maps.get(m, {}).values()})
        if schemas:
            check(sorted(names(row[2])) == schemas, f"{row_maps}: schemas {names(row[2])}, the index {schemas}")
        else:
            check(all(os.path.exists(os.path.join(config, "schemas", s)) for s in names(row[2])),
                  f"{row_maps}: schemas {names(row[2])} not shipped")
        for m in row_maps:
            if m in records:
                want = expected_values(m, records[m], config)
                check(want is not None and row[4] == want, f"{m}: the page says\n    {row[4]}\n  the records\n    {want}")
            else:
                check(row[4] == "none shipped", f"{m}: no record shipped, the page says {row[4]}")
    check("The index's `label` is free text" in text and "reserved_map_<n>" in text, "label and reserved maps")

    rows = doc_text.table(text, "Module", "Reads from (port: task)", "Writes to (port: task)", "Register file",
                          "Device")["rows"]
    check(sorted(doc_text.unquote(r[0]) for r in rows) == sorted(records["modules"]), "modules of the routes table")
    for row in rows:
        r = records["modules"].get(doc_text.unquote(row[0]))
        if r is None:
            continue
        where = doc_text.unquote(row[0])
        check(row[1] == route_cell(r["module_read_routes"]), f"{where}: reads {row[1]}")
        check(row[2] == route_cell(r["module_write_routes"]), f"{where}: writes {row[2]}")
        registers = ", ".join(f"port {x['port_index']}: register file {x['destination_id']}"
                              for x in r["register_read_routes"]) or "none"
        check(row[3] == registers and not r["register_write_routes"], f"{where}: registers {row[3]}")
        devices = ", ".join(f"port {d['port_index']}: DDR (device {d['device_ids'][0]}), {d['interconnect_width']} "
                            f"bytes per transaction" for d in r["device_routes"] if d["device_ids"] == [9])
        check(row[4] == devices and len(r["device_routes"]) == 1, f"{where}: devices {row[4]}")
        check(all(x["data_width"] == 4 for x in r["module_read_routes"] + r["module_write_routes"]),
              f"{where}: a route of other than 4-byte words")
    return failures.report()


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:3]))
