"""The whole platform with both stand-ins: the embedded-software stand-in on the processor link and the image
client. A few frames go through the image pipeline; the line records that reach the image client are checked
against numpy/scipy computing the same pipeline from the same images (2 x 2 mean, 7 x 7 mean with clamped
borders, one record per tenth row), the frame durations against the frame rates the simulator prints, and the
end of the run (exit status, end report, `end_of_simulation`, not one error line on the console). With --plugin
the recording monitoring plug-in is enabled and the monitored events of every category must reach it; with
--monitoring-as-shipped the configuration's monitoring record is enabled with the plug-in it names.

Scenarios (--scenario):
  images_ahead  the image client streams its images, each as soon as the socket takes it, until the simulator
                closes the connection; the software stops the run after the last frame
  lock_step     the image client sends image k + 1 only once it has frame k's line records, which cannot come
                before the reception has image k + 1: the run waits, the simulator says so once, after 10 s,
                and the file `sc_stop` then ends the run at once, with no frame shown
  stop_file     the software waits for more frames than the run lasts: once the first frame is shown, the file
                `sc_stop` ends the run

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
    """The line records of the first `frames` frames (hex strings of 16 bytes) and their filtered images
    (160 x 120 bytes each)."""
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


# Per scenario: options of the image client, frames the software waits for (None: as many as the run shows),
# the console text on which `sc_stop` is created (None: none is).
SCENARIOS = {
    "images_ahead": ([], None, None),
    "lock_step": (["--lock-step"], None, "WARNING: reception0 has waited"),
    "stop_file": ([], 50, "frames/second\n"),
}
# The warning of the lock-step run, 10 s after the reception began to wait for its second image.
LOCK_STEP_WARNING = ('WARNING: reception0 has waited 10.0 s for image 2 from the image client (port 5015); the '
                     'simulation waits with it. To end the run, create a file named "sc_stop" in the simulator\'s '
                     'working directory.\n')


def run_simulator(simulator, run_dir, stop_on):
    """Runs the simulator; with stop_on, creates `sc_stop` once that text is on its standard output. Returns the
    exit status (None when it had to be killed), standard output, standard error and the seconds from the stop
    file to the end of the simulator's output (None without a stop file)."""
    process = subprocess.Popen([simulator], cwd=run_dir, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               env=dict(os.environ, SYSTEMC_DISABLE_COPYRIGHT_MESSAGE="1"))
    deadline = time.monotonic() + TIMEOUT
    out, err = bytearray(), bytearray()
    streams = {process.stdout: out, process.stderr: err}
    stopped = None
    while streams and time.monotonic() < deadline:
        readable, _, _ = select.select(list(streams), [], [], max(0.0, deadline - time.monotonic()))
        for stream in readable:
            chunk = os.read(stream.fileno(), 1 << 16)
            if chunk:
                streams[stream] += chunk
            else:
                del streams[stream]
        if stop_on and stopped is None and stop_on.encode() in out:
            open(os.path.join(run_dir, "sc_stop"), "w").close()
            stopped = time.monotonic()
    ended = time.monotonic()
    if streams:
        process.kill()
    status = process.wait(10) if not streams else None
    return status, out.decode(errors="replace"), err.decode(errors="replace"), \
        None if stopped is None else ended - stopped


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
    client_options, awaited, stop_on = SCENARIOS[args.scenario]
    awaited = args.frames if awaited is None else awaited
    lock_step = args.scenario == "lock_step"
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
        software = start([sys.executable, args.software, "--frames", str(awaited), "--report",
                          software_report, "--timeout", str(TIMEOUT), "--filtered-images", filtered_path], work)
        client = start([sys.executable, args.image_client, "--seed", str(SEED), "--report", client_report,
                        "--timeout", str(TIMEOUT), *client_options], work)
        try:
            status, out, err, stop_to_end = run_simulator(args.simulator, run_dir, stop_on)
        finally:
            software_status = software.wait(60)
            client_status = client.wait(60)
        print(out[-3000:])

        f.check(status == 0, f"simulator exit status {status}; stderr: {err[-2000:]}")
        # The software stand-in fails when the run ends before its frames were shown.
        f.check(software_status == (1 if stop_on else 0), f"software stand-in exit status {software_status}")
        f.check(client_status == 0, f"image client exit status {client_status}")
        f.check("Starting simulation.\n" in out, "no start line")
        errors = [line for line in (out + err).splitlines() if "error" in line.lower()]
        f.check(not errors, f"error lines on the console: {errors}")
        f.check("terminator access" not in out, "a terminator was reached")
        f.check(("Processor requested to stop the simulation with exit code 0" in out) != bool(stop_on),
                "stopped by the software" if stop_on else "not stopped by the software")
        warnings = [line + "\n" for line in out.splitlines() if line.startswith("WARNING: ")]
        f.check(warnings == ([LOCK_STEP_WARNING] if lock_step else []), f"warnings {warnings}")
        if stop_on:
            f.check(stop_to_end is not None and stop_to_end < 1.0,
                    f"the run ended {stop_to_end} s after the stop file was made")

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
        shown = len(frames)
        if lock_step:
            f.check(shown == 0, f"{shown} frames reached the image client in lock-step")
        elif stop_on:
            # The stop file is looked for every 100 ms: a frame or two more may come meanwhile.
            f.check(1 <= shown < awaited, f"{shown} frames reached the image client before the stop")
        else:
            f.check(shown == args.frames, f"{shown} frames reached the image client")
        f.check(not results["incomplete_bytes"] and not results["error"], f"results stream: {results}")
        with open(software_report) as file:
            report = json.load(file)
        # Task 4 may have laid out the next blocks when the run ends.
        blocks, filtered_images = expected(max(len(frames), len(report["blocks"])))
        for i, frame in enumerate(frames):
            f.check(frame["count"] == len(LINE_ROWS), f"frame {i}: {frame['count']} line records")
            f.check(frame["lines"] == blocks[i], f"frame {i}: line records differ")
            f.check(frame["points"] == [list(struct.unpack("<iiii", bytes.fromhex(line))) for line in frame["lines"]],
                    f"frame {i}: decoded points {frame['points']}")
            f.check(frame["duration"] > 0, f"frame {i}: duration {frame['duration']}")
        rates = re.findall(r"(\d+\.\d{6}) frames/second\n", out)
        f.check(rates == ["%f" % (1.0 / frame["duration"]) for frame in frames],
                f"printed rates {rates} against durations {[frame['duration'] for frame in frames]}")

        # The stop file may come before the software has seen the display ask for the next block.
        f.check(report["frames_shown"] == shown or stop_on and report["frames_shown"] == shown - 1,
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
