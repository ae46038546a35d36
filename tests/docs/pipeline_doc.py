"""A whole run, made only from what the pages say: the image pipeline page's image client (its own code) sends
images of its own to the simulator on the shipped configuration, with the software stand-in on the processor
link; the records of every frame must be those the page's code computes from the image sent, laid out as the
page's record table says, and the frame durations must be the reciprocals of the rates printed. Every line of
the console must be one that the running page lists as printed by every run, and each of those must appear.

Usage: pipeline_doc.py PIPELINE_PAGE RUNNING_PAGE SIMULATOR CONFIG_DIR SOFTWARE
"""
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import threading

import numpy

import doc_text

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "system"))
import fixed_ports  # noqa: E402
from failures import Failures  # noqa: E402

FRAMES = 3
TIMEOUT = 120
SEED = 25


def console_patterns(text):
    """The lines of the running page's table of every run's lines, as patterns, and those of the other table."""
    every, other = [], []
    for t in doc_text.tables(text):
        if t["header"][:2] != ["Line", "When"]:
            continue
        for row in t["rows"]:
            line = doc_text.unquote(row[0])
            pattern = re.escape(line.replace("; ...", "")).replace(r"\ ", " ")
            pattern = re.sub(r"<[a-z]+>", ".+", pattern)
            (every if row[1] == "every run" else other).append((line, re.compile(pattern + ("" if row[1] != "every run" else "$"))))
    return every, other


def record_format(pipeline):
    """The struct format of a line record from the page's record table, and its field names."""
    types = {"s32": "i", "u32": "I"}
    rows = doc_text.table(pipeline, "Bytes", "Type", "Field")["rows"]
    return "<" + "".join(types[r[1]] for r in rows), [r[2] for r in rows]


def main(pipeline_page, running_page, simulator, config, software):
    failures = Failures(at_once=True)
    pipeline, running = doc_text.read(pipeline_page), doc_text.read(running_page)
    client = doc_text.python_block(pipeline, "run_client")
    compute = doc_text.python_block(pipeline, "expected_records")
    rng = numpy.random.default_rng(SEED)
    # Noise over a few large shapes, so that each row has a clear brightest and darkest place.
    y, x = numpy.mgrid[0:240, 0:320]
    images = []
    for _ in range(FRAMES + 1):
        cx, cy = rng.integers(0, 320), rng.integers(0, 240)
        shape = 255 * numpy.exp(-((x - cx) ** 2 + (y - cy) ** 2) / (2 * 40.0 ** 2))
        images.append(numpy.clip(shape + rng.normal(0, 30, (240, 320)), 0, 255).astype(numpy.uint8).tobytes())

    fixed_ports.require_free()
    work = tempfile.mkdtemp(prefix="pipeline_doc_")
    connections, image_server, results_server = [], None, None
    try:
        run_dir = os.path.join(work, "config")
        shutil.copytree(config, run_dir, ignore=shutil.ignore_patterns("log.txt", "end_of_simulation", "sc_stop"))
        image_server, results_server = client["listen"](5015), client["listen"](5016)
        wire_log = os.path.join(work, "software.jsonl")
        peer = subprocess.Popen([sys.executable, software, "--frames", str(FRAMES), "--timeout", str(TIMEOUT),
                                 "--log", wire_log],
                                cwd=work, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        if not peer.stdout.readline().startswith("pipeline software listening"):
            peer.kill()
            print(f"FAIL: the software stand-in did not start: {peer.communicate(timeout=10)[1]}")
            return 1
        # As scripts/setup.sh runs it: with the kernel's banner, which the test environment leaves out.
        env = {k: v for k, v in os.environ.items() if k != "SYSTEMC_DISABLE_COPYRIGHT_MESSAGE"}
        sim = subprocess.Popen([simulator], cwd=run_dir, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env)
        output = []
        reader = threading.Thread(target=lambda: output.append(sim.stdout.read()), daemon=True)
        reader.start()
        try:
            results, *connections = client["run_client"](image_server, results_server, images, FRAMES)
            status = sim.wait(TIMEOUT)
            peer_status = peer.wait(TIMEOUT)
        finally:
            for process in (sim, peer):
                if process.poll() is None:
                    process.kill()
                    process.wait(10)
        reader.join(TIMEOUT)
        console = output[0].decode(errors="replace") if output else ""
        failures.check(status == 0, f"simulator exit status {status}")
        failures.check(peer_status == 0, f"software stand-in exit status {peer_status}: {peer.stderr.read()}")

        layout, fields = record_format(pipeline)
        failures.check(struct.calcsize(layout) == 16 and [f.split(",")[0].split(" (")[0] for f in fields] == [
            "x of the row's first brightest pixel", "y", "x of the row's first darkest pixel", "y"],
                       f"record table: {layout} {fields}")
        rows = list(range(5, 120, 10))
        for k, (records, duration) in enumerate(results):
            want = compute["expected_records"](images[k])
            failures.check(records == want, f"frame {k}: the records are {[r.hex() for r in records]}, the page's "
                                            f"code computes {[r.hex() for r in want]}")
            decoded = [struct.unpack(layout, r) for r in records]
            failures.check([d[1] for d in decoded] == rows and [d[3] for d in decoded] == rows
                           and all(0 <= d[0] < 160 and 0 <= d[2] < 160 for d in decoded), f"frame {k}: {decoded}")
            failures.check(duration > 0, f"frame {k}: duration {duration}")
        rates = re.findall(r"^(\S+) frames/second$", console, re.M)
        failures.check(rates == ["%f" % (1.0 / d) for _, d in results],
                       f"printed rates {rates}, durations {[d for _, d in results]}")

        # The simulator's requests as the processor link's page has them: the start first (timestamps aside),
        # the end last, the hardware's DDR accesses at 0x10000000 + offset in pieces of at most 1024 bytes.
        with open(wire_log) as f:
            received = [e for e in map(json.loads, f) if e.get("dir") == "in" and e.get("kind") == "request"]
        tags = [e["tag"] for e in received if e["tag"] != 7]
        failures.check(tags[:1] == [4] and tags[-1:] == [5] and tags.count(4) == 1 and tags.count(5) == 1,
                       f"the simulator's requests: {tags[:3]} ... {tags[-3:]}")
        ddr = [e for e in received if e["tag"] == 0]
        sizes = {len(e["data"]) // 2 for e in ddr}
        failures.check(ddr and all(e["address"] >= 0x10000000 for e in ddr) and max(sizes) == 1024,
                       f"DDR requests of {sorted(sizes)} bytes, from {min(e['address'] for e in ddr):#x}")
        first_image = [e for e in ddr if e["command"] == "WRITE" and 0x10000000 <= e["address"] < 0x10000000 + 76800]
        failures.check(b"".join(bytes.fromhex(e["data"]) for e in first_image[:75]) == images[0],
                       "the first image is not in DDR at 0x10000000")

        every, other = console_patterns(running)
        lines = [line.strip() for line in console.splitlines() if line.strip()]
        for line in lines:
            if not any(p.match(line) for _, p in every):
                failures.append(f"console line {line!r} is not among the lines of every run")
        for text, pattern in every:
            failures.check(any(pattern.match(line) for line in lines), f"no console line {text!r}")
        failures.check(other, "the running page lists no lines of other runs")
        if failures:
            print(console[-3000:])
    finally:
        for c in connections + [image_server, results_server]:
            if c is not None:
                c.close()
        shutil.rmtree(work, ignore_errors=True)
    return failures.report()


if __name__ == "__main__":
    sys.exit(main(*[os.path.abspath(a) for a in sys.argv[1:6]]))
