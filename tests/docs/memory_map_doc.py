"""The memory map page against the platform's own tables (print_platform_tables) and the shipped configuration:
every window with its component and bounds, the FIFO window registers, the thirteen FIFO windows (address,
FIFO side, the two ends as the processor FIFO adapter's record names them, the interrupt line), the register
file's image registers and what the software stand-in writes there, the simulation helper's and the interrupt
controller's registers, and the hardware modules' view of the DDR.

Usage: memory_map_doc.py PAGE PRINT_PLATFORM_TABLES CONFIG_DIR PIPELINE_SOFTWARE
"""
import importlib.util
import json
import os
import re
import subprocess
import sys

import doc_text

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "system"))
from failures import Failures  # noqa: E402

# The page's names of the software tasks and of the image modules, as component ids.
WINDOW_NAMES = {"DDR": "soc_ddr", "FIFO windows": "processor_fifo_adapter1", "registers": "register_adapter0",
                "simulation helper": "simulation_helper0", "interrupt controller": "pic0"}


def end_id(cell, ids):
    """The component id of a `From`/`To` cell: "task 8" or a module name in backticks."""
    task = re.fullmatch(r"task (\d+)", cell)
    if task:
        return int(task.group(1))
    return ids.get(doc_text.unquote(cell))


def load_software(path):
    """The software stand-in as a module, for the values it writes."""
    found = importlib.util.spec_from_file_location("pipeline_software", path)
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


def main(page, tables_program, config, software_path):
    failures = Failures()
    check = failures.check
    text = doc_text.read(page)
    tables = json.loads(subprocess.run([tables_program], capture_output=True, text=True, check=True,
                                       timeout=60).stdout)
    ids = {c["name"]: c["id"] for c in tables["component_ids"]}
    addressable = {w["name"]: w for w in tables["addressable_components"]}

    # The windows, against the registry's table, the logic-side interconnect's map and the _range records.
    rows = doc_text.table(text, "Window", "From", "To", "Component")["rows"]
    named = {doc_text.unquote(r[3]): r for r in rows}
    check(sorted(named) == sorted(addressable), f"windows {sorted(named)}, the platform has {sorted(addressable)}")
    for row in rows:
        name = doc_text.unquote(row[3])
        window = addressable.get(name)
        check(WINDOW_NAMES.get(row[0]) == name, f"window {row[0]!r} names {name}")
        if window:
            check((doc_text.number(row[1]), doc_text.number(row[2])) == (window["base"], window["high"]),
                  f"{name}: {row[1]} to {row[2]}, the platform has {window['base']:#x} to {window['high']:#x}")
        if name != "soc_ddr":
            path = os.path.join(config, f"{name}_range.json")
            with open(path) as f:
                record = json.load(f)
            check((record["base_address"], record["high_address"]) == (doc_text.number(row[1]), doc_text.number(row[2])),
                  f"{name}_range.json: {record}")
    bridge = [r for r in tables["interconnect_maps"]["zynq_ultrascale_interconnect0"] if r["port"] == 1]
    logic = tables["interconnect_maps"]["axi4_interconnect0"]
    check(bridge and "0xA4000000-0xAFFFFFFF to the logic side" in text.replace("\n", " ")
          and (bridge[0]["base"], bridge[0]["high"]) == (0xA4000000, 0xAFFFFFFF),
          f"the bridge to the logic side: {bridge}")
    check(sorted(r["name"] for r in logic) == sorted(n for n in addressable if n != "soc_ddr"),
          f"the logic side's map: {logic}")
    check(all(addressable[r["name"]]["base"] == r["base"] and addressable[r["name"]]["high"] == r["high"] for r in logic),
          "the logic side's map and the registry's windows differ")

    # FIFO window registers.
    registers = tables["fifo_window"]["registers"]
    for row in doc_text.table(text, "Offset", "Register", "Read-side window", "Write-side window")["rows"]:
        for name in re.findall(r"`(\w+)`", row[1]):
            check(registers.get(name) == doc_text.number(row[0]), f"{name} at {row[0]}: the window has {registers.get(name)}")
    check(f"one 16-byte window per FIFO side, window k at 0xA4000000 + 16 k (k below 32)" in text
          and tables["fifo_window"]["size"] == 16, "the window size")

    # The thirteen windows: FIFO and side from the platform, ends from the adapter's record, the line.
    with open(os.path.join(config, "processor_fifo_adapter1.json")) as f:
        record = {w["fifo_index"]: w for w in json.load(f)["fifos"]}
    platform = {w["window"]: w for w in tables["fifo_windows"]}
    base = addressable["processor_fifo_adapter1"]["base"]
    rows = doc_text.table(text, "Window", "Address", "FIFO", "Side", "From", "To", "Interrupt line")["rows"]
    listed = [doc_text.number(r[0]) for r in rows]
    check(listed == sorted(platform) and sorted(record) == sorted(platform),
          f"windows {listed}; the platform connects {sorted(platform)}, the record names {sorted(record)}")
    for row in rows:
        k = doc_text.number(row[0])
        window, entry = platform.get(k), record.get(k)
        if window is None or entry is None:
            continue
        check(doc_text.number(row[1]) == base + 16 * k, f"window {k} at {row[1]}")
        check((doc_text.unquote(row[2]), row[3]) == (window["fifo"], window["side"]),
              f"window {k}: {row[2]} {row[3]}, the platform has {window['fifo']} {window['side']}")
        source, target = ((entry["first_id"], entry["second_id"]) if entry["first_is_source"]
                          else (entry["second_id"], entry["first_id"]))
        check((end_id(row[4], ids), end_id(row[5], ids)) == (source, target),
              f"window {k}: from {row[4]} to {row[5]}, the record has {source} to {target}")
        check(doc_text.number(row[6]) == window["interrupt_line"], f"window {k}: line {row[6]}")
    unconnected = [k for k in range(32) if k not in platform]
    check("Windows 7, 11 to 16 and 20 to 31 are not connected" in text
          and unconnected == [7] + list(range(11, 17)) + list(range(20, 32)), f"unconnected windows {unconnected}")
    lines = sorted(w["interrupt_line"] for w in platform.values())
    check(f"the {max(lines) + 1} interrupt lines 0 to {max(lines)}" in text, f"lines {lines}")

    # The register file's image registers.
    software = load_software(software_path)
    image = tables["register_file3"]
    read_every_frame = set(range(image["display_first"], image["display_last"] + 1))
    meaning = {image["filtering_input_base"]: "input buffer 0", image["filtering_output_base"]: "output buffer 0",
               image["display_record_count"]: "line records per line block",
               image["display_block_base"]: "line block 0"}
    rows = doc_text.table(text, "Register", "Address", "Read by", "Meaning", "The stand-in writes")["rows"]
    documented = {doc_text.number(r[0]): r for r in rows}
    check(sorted(documented) == sorted(read_every_frame | set(meaning)), f"registers {sorted(documented)}")
    register_base = addressable["register_adapter0"]["base"]
    for n, row in documented.items():
        check(doc_text.number(row[1]) == register_base + 4 * n, f"register {n} at {row[1]}")
        check(("display0" in row[2]) == (n in read_every_frame) and ("filtering0" in row[2]) == (
            n in (image["filtering_input_base"], image["filtering_output_base"])), f"register {n} read by {row[2]}")
        check((meaning.get(n, "") in row[3]) and (bool(row[3]) == (n in meaning)), f"register {n} means {row[3]!r}")
        check(software.REGISTERS.get(n) == doc_text.number(row[4]),
              f"register {n}: the stand-in writes {software.REGISTERS.get(n)}, the page says {row[4]}")
    geometry = tables["image_geometry"]
    stride, received = geometry["filtered_buffer_stride"], geometry["received_width"] * geometry["received_height"]
    check(f"register 9 + {stride} n" in text and f"register 30 + {stride} n" in text
          and f"the fixed\ndevice offsets 0 and {received}" in text, "buffer strides")

    # The hardware modules' DDR view: the reserved range's base, up to the DDR window's end.
    reserved = [r for r in tables["reserved_address_ranges"] if r["name"] == "soc_ddr"][0]
    ddr = addressable["soc_ddr"]
    last = ddr["high"] - reserved["base"]
    check(f"device offset n is bus address 0x{reserved['base']:08X} + n" in text
          and f"Device offsets 0 to 0x{last:X} reach the DDR (bus addresses 0x{reserved['base']:08X}\nto "
              f"0x{ddr['high']:08X})" in text, "the hardware modules' view of the DDR")

    # The access times the page gives, as the processor link's latency table has them.
    link = doc_text.read(os.path.join(os.path.dirname(page), "processor_link.md"))
    latencies = {r[0]: doc_text.number(r[1]) for r in doc_text.table(link, "Access of 4 bytes", "Simulated time")["rows"]}

    def latency(words):
        found = [ns for access, ns in latencies.items() if words in access]
        return found[0] if len(found) == 1 else None

    flat = re.sub(r"\s+", " ", text)
    for words, stated in (("DDR", f"back to the peer ({latency('DDR')} ns)"),
                          ("register adapter", f"4 n, {latency('register adapter')} ns per access"),
                          ("interrupt controller", f"Each access takes {latency('interrupt controller')} ns")):
        check(latency(words) is not None and stated in flat, f"the page does not say {stated!r}")

    for table_header, registers in ((("Offset", "Register", "Read", "Write"), tables["simulation_helper_registers"]),
                                    (("Offset", "Register", "Access", "Value after reset"), tables["pic_registers"])):
        rows = doc_text.table(text, *table_header)["rows"]
        documented = {doc_text.unquote(r[1]): doc_text.number(r[0]) for r in rows}
        check(documented == registers, f"{table_header}: the page has {documented}, the platform {registers}")
    return failures.report()


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:5]))
