"""The whole platform with both stand-ins: the embedded-software stand-in on the processor link and the image
client. A few frames go through the image pipeline; the line records that reach the image client are checked
against numpy/scipy computing the same pipeline from the same images (2 x 2 mean, 7 x 7 mean with clamped
borders, one record per tenth row), the frame durations against the frame rates the simulator prints, and the
end of the run (exit status, end report, `end_of_simulation`, not one error line on the console). With --plugin
the recording monitoring plug-in is enabled and the monitored events of every category must reach it; with
--monitoring-as-shipped the configuration's monitoring record is enabled with the plug-in it names.

Scenarios (--scenario):
  images_ahead  the image client sends every image at once and keeps the image connection open; the software
                stops the run after the last frame
  lock_step     the image client sends image k + 1 only once it has frame k's line records
  stop_file     the image client sends one image of the frames the software waits for; once its frame is
                shown, with the reception waiting for the next image, the file `sc_stop` ends the run

Usage: pipeline_run.py SIMULATOR CONFIG_DIR SOFTWARE IMAGE_CLIENT [--plugin PLUGIN | --monitoring-as-shipped]
                       [--frames N] [--scenario NAME]
"""
import argparse
import json
import os
import random
import re
import select
import shutil
import struct
import subprocess
import sys
import tempfile
import time

import numpy
import scipy.ndimage

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import fixed_ports  # noqa: E402
from failures import Failures  # noqa: E402

WIDTH, HEIGHT = 320, 240
LINE_ROWS = range(5, 120, 10)
SEED = 7
TIMEOUT = 120


def expected(frames):
    """The line records of each frame (hex strings of 16 bytes) and its filtered image (160 x 120 bytes)."""
    generator = random.Random(SEED)
    blocks = []
    filtered_images = []
    for _ in range(frames):
        image = numpy.frombuffer(generator.randbytes(WIDTH * HEIGHT), dtype=numpy.uint8).reshape(HEIGHT, WIDTH)
        small = image.astype(numpy.int64).reshape(120, 2, 160, 2).sum(axis=(1, 3)) // 4
        sums = scipy.ndimage.convolve(small, numpy.ones((7, 7), dtype=numpy.int64), mode="nearest")
        filtered = (sums // 49) & 0xFF
        records = b"".join(struct.pack("<iiii", int(numpy.argmax(filtered[y])), y, int(numpy.argmin(filtered[y])), y)
                           for y in LINE_ROWS)
        blocks.append([records[i:i + 16].hex() for i in range(0, len(records), 16)])
        filtered_images.append(filtered.astype(numpy.uint8).tobytes())
    return blocks, filtered_images


def start(command, cwd):
    """Starts a stand-in and waits for the line it prints once it listens."""
    process = subprocess.Popen(command, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    line = process.stdout.readline()
    if not line:
        process.wait(10)
        raise SystemExit(f"{command[1]} did not start: {process.stderr.read()}")
    return process


# Options of the image client, images it sends (None: as many as frames), whether `sc_stop` ends the run.
SCENARIOS = {
    "images_ahead": ([], None, False),
    "lock_step": (["--lock-step"], None, False),
    "stop_file": ([], 1, True),
}


def run_simulator(simulator, run_dir, stop_file):
    """Runs the simulator; with stop_file, creates `sc_stop` once the first frame rate is printed. Returns the
    exit status (None when it had to be killed), standard output and standard error."""
    process = subprocess.Popen([simulator], cwd=run_dir, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               env=dict(os.environ, SYSTEMC_DISABLE_COPYRIGHT_MESSAGE="1"))
    deadline = time.monotonic() + TIMEOUT
    out, err = bytearray(), bytearray()
    streams = {process.stdout: out, process.stderr: err}
    stop_sent = False
    while streams and time.monotonic() < deadline:
        readable, _, _ = select.select(list(streams), [], [], max(0.0, deadline - time.monotonic()))
        for stream in readable:
            chunk = os.read(stream.fileno(), 1 << 16)
            if chunk:
                streams[stream] += chunk
            else:
                del streams[stream]
        if stop_file and not stop_sent and b"frames/second\n" in out:
            open(os.path.join(run_dir, "sc_stop"), "w").close()
            stop_sent = True
    if streams:
        process.kill()
    status = process.wait(10) if not streams else None
    return status, out.decode(errors="replace"), err.decode(errors="replace")


def main(argv):
    p = argparse.ArgumentParser()
    p.add_argument("simulator")
    p.add_argument("config")
    p.add_argument("software")
    p.add_argument("image_client")
    plugin_choice = p.add_mutually_exclusive_group()
    plugin_choice.add_argument("--plugin")
    plugin_choice.add_argument("--monitoring-as-shipped", action="store_true")
    p.add_argument("--frames", type=int, default=3)
    p.add_argument("--scenario", choices=sorted(SCENARIOS), default="images_ahead")
    args = p.parse_args(argv)
    client_options, images, stop_file = SCENARIOS[args.scenario]
    images = args.frames if images is None else images
    for name in ("simulator", "config", "software", "image_client", "plugin"):
        if getattr(args, name):
            setattr(args, name, os.path.abspath(getattr(args, name)))
    f = Failures(at_once=True)

    fixed_ports.require_free()
    work = tempfile.mkdtemp(prefix="pipeline_run_")
    try:
        run_dir = os.path.join(work, "config")
        shutil.copytree(args.config, run_dir, ignore=shutil.ignore_patterns("log.txt", "end_of_simulation"))
        monitored = args.plugin or args.monitoring_as_shipped
        if monitored:
            path = os.path.join(run_dir, "monitoring.json")
            with open(path) as file:
                monitoring = json.load(file)
            monitoring.update(enabled=True, plugin_argument="log=monitoring.log")
            if args.plugin:
                monitoring.update(plugin_path=args.plugin)
            with open(path, "w") as file:
                json.dump(monitoring, file)

        software_report = os.path.join(work, "software.json")
        client_report = os.path.join(work, "client.json")
        filtered_path = os.path.join(work, "filtered.raw")
        software = start([sys.executable, args.software, "--frames", str(args.frames), "--report",
                          software_report, "--timeout", str(TIMEOUT), "--filtered-images", filtered_path], work)
        client = start([sys.executable, args.image_client, "--images", str(images), "--seed", str(SEED),
                        "--report", client_report, "--timeout", str(TIMEOUT), *client_options], work)
        try:
            status, out, err = run_simulator(args.simulator, run_dir, stop_file)
        finally:
            software_status = software.wait(60)
            client_status = client.wait(60)
        print(out[-3000:])

        f.check(status == 0, f"simulator exit status {status}; stderr: {err[-2000:]}")
        # The software stand-in fails when the run ends before its frames were shown.
        f.check(software_status == (1 if stop_file else 0), f"software stand-in exit status {software_status}")
        f.check(client_status == 0, f"image client exit status {client_status}")
        f.check("Starting simulation.\n" in out, "no start line")
        errors = [line for line in (out + err).splitlines() if "error" in line.lower()]
        f.check(not errors, f"error lines on the console: {errors}")
        f.check("terminator access" not in out, "a terminator was reached")
        f.check(("Processor requested to stop the simulation with exit code 0" in out) != stop_file,
                "stopped by the software" if stop_file else "not stopped by the software")

        ended = re.search(r"\nSimulation has ended @(\S+) s\nSimulation wall clock time: \d+ seconds\.\n\n", out)
        f.check(ended is not None, "no end report")
        with open(os.path.join(run_dir, "end_of_simulation")) as file:
            end_text = file.read()
        f.check(re.fullmatch(r"\d+", end_text) is not None, f"end_of_simulation holds {end_text!r}")
        if ended and end_text.isdigit():
            f.check(ended.group(1) == "%g" % (int(end_text) / 1e12),
                    f"end report {ended.group(1)} s, end_of_simulation {end_text} ps")

        with open(client_report) as file:
            results = json.load(file)["results"]
        frames = results["frames"]
        f.check(len(frames) == images, f"{len(frames)} frames reached the image client")
        f.check(not results["incomplete_bytes"] and not results["error"], f"results stream: {results}")
        blocks, filtered_images = expected(args.frames)
        for i, frame in enumerate(frames):
            f.check(frame["count"] == len(LINE_ROWS), f"frame {i}: {frame['count']} line records")
            f.check(frame["lines"] == blocks[i], f"frame {i}: line records differ")
            f.check(frame["points"] == [list(struct.unpack("<iiii", bytes.fromhex(line))) for line in frame["lines"]],
                    f"frame {i}: decoded points {frame['points']}")
            f.check(frame["duration"] > 0, f"frame {i}: duration {frame['duration']}")
        rates = re.findall(r"(\d+\.\d{6}) frames/second\n", out)
        f.check(rates == ["%f" % (1.0 / frame["duration"]) for frame in frames],
                f"printed rates {rates} against durations {[frame['duration'] for frame in frames]}")

        with open(software_report) as file:
            report = json.load(file)
        # The stop file may come before the software has seen the display ask for the next block.
        f.check(report["frames_shown"] == images or stop_file and report["frames_shown"] == images - 1,
                f"software saw {report['frames_shown']} frames shown")
        f.check(report["irq_messages"] > 0 and report["interrupts_served"] > 0,
                f"interrupts: {report['irq_messages']} messages, {report['interrupts_served']} served")
        f.check(report["end_of_simulation"] == 1, "no end-of-simulation request reached the software")
        with open(filtered_path, "rb") as file:
            kept = file.read()
        f.check(kept == b"".join(filtered_images[:len(report["blocks"])]),
                f"the filtered images kept ({len(kept)} bytes) are not those behind the {len(report['blocks'])} blocks")

        if monitored:
            with open(os.path.join(run_dir, "monitoring.log")) as file:
                calls = [line.split(" ", 1)[0] for line in file]
            for entry in ("exec_create_context", "exec_get_event_managers", "exec_fifo_put_event",
                          "exec_fifo_get_event", "exec_bus_transaction", "exec_end_communication",
                          "exec_sw_event", "exec_add_component_name", "exec_add_memory_size",
                          "exec_end_of_simulation", "exec_end", "exec_destroy_context"):
                f.check(entry in calls, f"no {entry} call reached the plug-in")
            f.check(calls.count("exec_add_component_name") == 27, "component names handed over")
            f.check(calls[-1] == "exec_destroy_context", f"last call {calls[-1:]}")
        else:
            f.check(not os.path.exists(os.path.join(run_dir, "monitoring.log")), "monitoring log written")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return f.report()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
