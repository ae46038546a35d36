"""The README's run commands, taken from the README, on a copy of the sources with the build tree the test
command built (OMBRIX_BUILD_DIR) and the copy's own build/run as the work directory (OMBRIX_RUN_DIR).

Scenarios (--scenario):
  run             stand-ins included: the run ends with status 0 and its summary, the pictures exist and
                  decode and show the images sent, the README's picture command draws them again, the report
                  decodes each line record, and git finds nothing new in the copy outside build/
  leftover_stop   a stop file left in the work directory: the run refuses to start and names it; with
                  OMBRIX_REMOVE_STOP_FILE=1 it is removed and the run goes through, here with the build and
                  work directories given relative to the sources
  stop_during_run the stop file created after the first frame: the run ends and the script names the file
  failing_record  a configuration record the simulator refuses before the image client is reached: the
                  script ends with the simulator's status 2, says so, and stops the image client that still
                  waits, in bounded time
  bad_frames      an OMBRIX_FRAMES that is no whole number of at least 1: the run refuses to start and names it
  frame_counts    OMBRIX_FRAMES=1, 5 and 300: each run is ended by the software's stop, shows no error line
                  on its console, and its first frame has the rate of the README's summary
  by_hand         the recipe that starts the stand-ins and the simulator by hand, pasted as one block (with
                  build/platform of the copy holding the simulator, as after scripts/setup.sh build): 3 frames,
                  the software's stop, both stand-ins ended and the image client's report written
  processor_peer  the processor-peer stand-in's block: its example script runs against the simulator

Usage: readme_run.py SOURCE_DIR BUILD_DIR [--scenario NAME]
"""
import argparse
import json
import os
import random
import re
import struct
import subprocess
import sys
import tempfile
import time

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import fixed_ports  # noqa: E402
import readme  # noqa: E402
from failures import Failures  # noqa: E402

TIMEOUT = 240
WIDTH, HEIGHT = 320, 240
failures = Failures(at_once=True)
check = failures.check


class Copy:
    def __init__(self, source, build, work):
        self.root = os.path.join(work, "src")
        readme.copy_sources(source, self.root)
        self.command = readme.command_block(os.path.join(self.root, "README.md"), "scripts/setup.sh run")
        self.run_dir = os.path.join(self.root, "build", "run")
        self.stop_file = os.path.join(self.run_dir, "config", "sc_stop")
        self.build = build
        self.env = dict(os.environ, OMBRIX_BUILD_DIR=build, OMBRIX_RUN_DIR=self.run_dir)

    def run(self, **env):
        status, out, err = readme.run_block(self.command, self.root, dict(self.env, **env), TIMEOUT)
        if status is None:
            print(f"FAIL: the run did not end within {TIMEOUT} s")
        return status, out, err


SUMMARY = ("Frames", "Frame rates", "Pictures", "Logs", "Simulator", "Pipeline software stand-in",
           "Image client stand-in")


def summary_lines(out):
    """The script's summary lines, by what they start with."""
    lines = {}
    for line in out.splitlines():
        for key in SUMMARY:
            if line.startswith(key + ":") or line.startswith(key + " ("):
                lines.setdefault(key, line)
    return lines


def far_from(points, x, y):
    """Whether the panel pixel (x, y) lies clear of every drawn marker."""
    return all(abs(x - (2 * px + 1)) > 6 or abs(y - (2 * py + 1)) > 6
               for record in points for px, py in (record[:2], record[2:]))


def scenario_run(copy):
    status, out, err = copy.run()
    print(out[-3000:], err[-2000:])
    check(status == 0, f"exit status {status}")
    lines = summary_lines(out)
    check(lines.get("Frames") == "Frames: 5 reached the image client (12 line records each)",
          f"frames line {lines.get('Frames')!r}")
    with open(os.path.join(copy.run_dir, "simulator.log")) as f:
        printed = re.findall(r"^(\S+) frames/second$", f.read(), re.M)
    check(len(printed) == 5, f"{len(printed)} frame rates in simulator.log")
    check(lines.get("Frame rates") == "Frame rates (frames/second): " + " ".join(printed),
          f"frame rates line {lines.get('Frame rates')!r} against the simulator's {printed}")
    pictures = os.path.join(copy.run_dir, "pictures")
    check(lines.get("Pictures") == f"Pictures: {pictures}/frame_0.png to frame_4.png, {pictures}/overview.png",
          f"pictures line {lines.get('Pictures')!r}")
    check(lines.get("Logs") == "Logs: " + ", ".join(os.path.join(copy.run_dir, name) for name in
                                                  ("simulator.log", "software.log", "image_client.log")),
          f"logs line {lines.get('Logs')!r}")
    for who in ("Simulator", "Pipeline software stand-in", "Image client stand-in"):
        check(lines.get(who, "").startswith(f"{who}: exit status 0 "), f"{who}: {lines.get(who)!r}")

    with open(os.path.join(copy.run_dir, "image_client_report.json")) as f:
        frames = json.load(f)["results"]["frames"]
    for k, frame in enumerate(frames):
        check(frame["points"] == [list(struct.unpack("<iiii", bytes.fromhex(r))) for r in frame["lines"]],
              f"frame {k}: points {frame['points']} are not the records' four numbers")
    # The image client's images are generated from its default seed 0.
    generator = random.Random(0)
    for k in range(5):
        sent = generator.randbytes(WIDTH * HEIGHT)
        with Image.open(os.path.join(pictures, f"frame_{k}.png")) as picture:
            picture.load()
            check(picture.size == (2 * WIDTH, HEIGHT + 20), f"frame {k}: picture of {picture.size}")
            rgb = picture.convert("RGB")
            points = frames[k]["points"] if k < len(frames) else []
            # The markers of the right panel reach a few pixels into the left one.
            clear = [(x, y) for y in range(0, HEIGHT, 7) for x in range(0, WIDTH - 10, 7) if far_from(points, x, y)]
            wrong = [(x, y) for x, y in clear if rgb.getpixel((x, y)) != (sent[y * WIDTH + x],) * 3]
            check(not wrong, f"frame {k}: {len(wrong)} of {len(clear)} pixels are not the image sent")
            ringed = [p for p in points if (255, 40, 40) in {rgb.getpixel((x, y)) for x in range(2 * p[0] - 3, 2 * p[0] + 6)
                                                             for y in range(2 * p[1] - 3, 2 * p[1] + 6)
                                                             if 0 <= x < WIDTH and 0 <= y < HEIGHT}]
            check(len(ringed) == len(points), f"frame {k}: {len(points) - len(ringed)} brightest points not ringed")
    with Image.open(os.path.join(pictures, "overview.png")) as overview:
        overview.load()
        check(overview.width > 0, "overview")

    # The README's picture command, run in the copy as printed, draws the same pictures again.
    os.remove(os.path.join(pictures, "overview.png"))
    block = readme.command_block(os.path.join(copy.root, "README.md"),
                                 "/usr/bin/python3 tools/image_client/frame_pictures.py --report "
                                 "build/run/image_client_report.json \\")
    status, out, err = readme.run_block(block, copy.root, copy.env, 60)
    check(status == 0 and out.startswith("Frames: 5 reached"), f"picture command: {status} {out!r} {err!r}")
    check(os.path.exists(os.path.join(pictures, "overview.png")), "picture command: no overview")

    new = [path for path in readme.untracked(copy.root) if not path.startswith("build/")]
    check(not new, f"the run left these in the sources: {new}")


def scenario_leftover_stop(copy):
    os.makedirs(os.path.dirname(copy.stop_file))
    open(copy.stop_file, "w").close()
    status, out, err = copy.run()
    check(status == 1, f"exit status {status} with a leftover stop file")
    check(f"A stop file is left from an earlier run: {copy.stop_file}\n" in err, f"not named: {err!r}")
    check("OMBRIX_REMOVE_STOP_FILE=1" in err, f"no way on: {err!r}")
    check("Running the simulator" not in out, "the simulator ran")
    check(os.path.exists(copy.stop_file), "the stop file was removed unasked")

    status, out, err = copy.run(OMBRIX_REMOVE_STOP_FILE="1", OMBRIX_FRAMES="1",
                                OMBRIX_BUILD_DIR=os.path.relpath(copy.build, copy.root),
                                OMBRIX_RUN_DIR=os.path.relpath(copy.run_dir, copy.root))
    check(status == 0, f"exit status {status} when asked to remove it: {err[-2000:]}")
    check(f"Removing the stop file left from an earlier run: {copy.stop_file}\n" in out, "removal not named")
    check("Frames: 1 reached the image client" in out, "the run did not go through")


def scenario_stop_during_run(copy):
    process = subprocess.Popen(["bash", "-c", copy.command], cwd=copy.root, env=dict(copy.env, OMBRIX_FRAMES="50"),
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, start_new_session=True)
    out = []
    deadline = time.monotonic() + TIMEOUT
    try:
        # The script shows the simulator's output as it comes: the first frame rate is the cue.
        for line in process.stdout:
            out.append(line)
            if line.endswith("frames/second\n"):
                open(copy.stop_file, "w").close()
                break
        rest, err = process.communicate(timeout=max(1.0, deadline - time.monotonic()))
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, 9)
        rest, err = process.communicate()
    text = "".join(out) + rest
    print(text[-3000:], err[-2000:])
    check(os.path.exists(copy.stop_file), "no frame before the end")
    check("Simulator: exit status 0 " in text, "the simulator did not end with status 0")
    check(f"The run was ended by the stop file {copy.stop_file};" in text, "the stop file is not named")
    # The software stand-in had not shown its frames.
    check(process.returncode == 1, f"exit status {process.returncode}")


def scenario_failing_record(copy):
    # msa_fifo_write1 is built after the processor link and before the image modules.
    record = os.path.join(copy.root, "config", "msa_fifo_write1.json")
    with open(record) as f:
        text = f.read()
    with open(record, "w") as f:
        f.write(text.replace('"latency"', '"latancy"'))
    started = time.monotonic()
    status, out, err = copy.run()
    elapsed = time.monotonic() - started
    print(out[-3000:], err[-2000:])
    check(status == 2, f"exit status {status}, the simulator's is 2")
    check("Simulator: exit status 2 " in out, "the simulator's status is not shown")
    check("The simulator failed with exit status 2" in err, f"the failing party is not named: {err!r}")
    check("Image client stand-in: still waiting 10 s after the simulator ended, stopped" in out,
          "the waiting image client was not stopped")
    check("Pipeline software stand-in: exit status 1 " in out, "the software stand-in did not end with the link")
    check(elapsed < 120, f"the run took {elapsed:.0f} s")
    check(not fixed_ports.taken(), "a stand-in still holds its port")


def scenario_bad_frames(copy):
    for frames in ("abc", "0", "08", "-3", "2 3"):
        status, out, err = copy.run(OMBRIX_FRAMES=frames)
        check(status == 64, f"OMBRIX_FRAMES={frames!r}: exit status {status}")
        check(err == f"OMBRIX_FRAMES must be a whole number of frames, at least 1, not '{frames}'\n",
              f"OMBRIX_FRAMES={frames!r}: {err!r}")
        check("Running the simulator" not in out, f"OMBRIX_FRAMES={frames!r}: the simulator ran")


def scenario_frame_counts(copy):
    # The first frame's rate does not depend on how many frames follow, nor on the image client's pace.
    summary = readme.blocks(os.path.join(copy.root, "README.md"))
    documented = [line.split(": ", 1)[1].split()[0] for _, text in summary for line in text.split("\n")
                  if line.startswith("Frame rates (frames/second): ")]
    check(len(documented) == 1, f"the README's summary shows {len(documented)} frame rate lines")
    for frames in (1, 5, 300):
        status, out, err = copy.run(OMBRIX_FRAMES=str(frames))
        with open(os.path.join(copy.run_dir, "simulator.log")) as f:
            console = f.read()
        rates = re.findall(r"^(\S+) frames/second$", console, re.M)
        check(status == 0, f"{frames} frames: exit status {status}: {err[-2000:]}")
        check(f"Frames: {frames} reached the image client (12 line records each)" in out,
              f"{frames} frames: {summary_lines(out).get('Frames')!r}")
        check(len(rates) == frames and rates[:1] == documented[:1],
              f"{frames} frames: first frame rates {rates[:3]}, the README's {documented[:1]}")
        check("Processor requested to stop the simulation with exit code 0" in console,
              f"{frames} frames: not ended by the software's stop")
        errors = [line for line in (console + err).splitlines() if "error" in line.lower()]
        check(not errors, f"{frames} frames: error lines {errors[:5]}")


def scenario_by_hand(copy):
    block = readme.command_block(os.path.join(copy.root, "README.md"), "cd config")
    os.makedirs(os.path.join(copy.root, "build", "platform"))
    os.symlink(os.path.join(copy.build, "platform", "platform_simulator"),
               os.path.join(copy.root, "build", "platform", "platform_simulator"))
    # Its output ends once the detached stand-ins, which share it, have ended too.
    status, out, err = readme.run_block(block, copy.root, dict(os.environ), 120)
    print(out[-3000:], err[-2000:])
    check(status == 0, f"exit status {status}")
    check("pipeline software listening on 127.0.0.1:1026\n" in out, "the software stand-in did not listen")
    check("image client ready: image port 5015, results port 5016\n" in out, "the image client did not listen")
    check("Connection refused" not in out + err and "unable to connect" not in out, "a connection was refused")
    check(len(re.findall(r"^\S+ frames/second$", out, re.M)) == 3, "not 3 frames")
    check("Processor requested to stop the simulation with exit code 0" in out, "the software did not stop the run")
    with open(os.path.join(copy.root, "config", "image_client_report.json")) as f:
        report = json.load(f)
    # The image client streams images until the simulator closes the connection.
    check(len(report["results"]["frames"]) == 3 and report["images"]["images_sent"] >= 3
          and report["images"]["error"] is None,
          f"image client: {report['images']}, {len(report['results']['frames'])} frames")
    check(not fixed_ports.taken(), "a stand-in still holds its port")


def scenario_processor_peer(copy):
    block = readme.command_block(os.path.join(copy.root, "README.md"), "scripts/setup.sh build")
    # Where scripts/setup.sh build would have put the build tree, the peer writes its log.
    os.makedirs(os.path.join(copy.root, "build"))
    status, out, err = readme.run_block(block, copy.root, copy.env, TIMEOUT)
    print(out[-3000:], err[-2000:])
    check(status == 0, f"exit status {status}")
    check("Hello from the processor peer!" in out, "the peer's text was not printed")
    check("Processor requested to stop the simulation with exit code 0" in out, "no stop")
    check("Simulator: exit status 0 " in out, "the simulator's status is not shown")
    with open(os.path.join(copy.root, "build", "peer.jsonl")) as f:
        events = [json.loads(line) for line in f]
    check(any(e.get("event") == "step" for e in events), "the peer ran no step")
    check(not [e for e in events if e.get("event") in ("step_failed", "protocol_error", "error")],
          "the peer's log has failures")
    check(not fixed_ports.taken(), "the peer still holds its port")


SCENARIOS = {
    "bad_frames": scenario_bad_frames,
    "frame_counts": scenario_frame_counts,
    "by_hand": scenario_by_hand,
    "processor_peer": scenario_processor_peer,
    "run": scenario_run,
    "leftover_stop": scenario_leftover_stop,
    "stop_during_run": scenario_stop_during_run,
    "failing_record": scenario_failing_record,
}


def main(argv):
    p = argparse.ArgumentParser()
    p.add_argument("source")
    p.add_argument("build")
    p.add_argument("--scenario", choices=sorted(SCENARIOS), default="run")
    args = p.parse_args(argv)
    fixed_ports.require_free()
    with tempfile.TemporaryDirectory(prefix="readme_run_") as work:
        copy = Copy(os.path.abspath(args.source), os.path.abspath(args.build), work)
        SCENARIOS[args.scenario](copy)
    return failures.report()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
