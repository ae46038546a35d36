"""The frame pictures tool on a run of two frames made up here: the picture of each frame shows the image sent
and the filtered image (twice as large) pixel for pixel, the line records' points marked on both, a frame
without a filtered image leaves that half empty, and the summary names the frames, their rates and the files.

usage: frame_pictures_test.py TOOL
"""
import json
import os
import subprocess
import sys
import tempfile

from PIL import Image

WIDTH, HEIGHT = 320, 240
RED, BLUE, EMPTY = (255, 40, 40), (40, 120, 255), (32, 32, 32)
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL", what)


def colours_around(picture, x, y, reach=5):
    return {picture.getpixel((i, j)) for i in range(x - reach, x + reach + 1) for j in range(y - reach, y + reach + 1)}


def main(tool):
    with tempfile.TemporaryDirectory() as d:
        sent = bytes([100]) * (WIDTH * HEIGHT) + bytes(x % 256 for y in range(HEIGHT) for x in range(WIDTH))
        filtered = bytes([50]) * (160 * 120)  # the first frame's only
        report = {"results": {"frames": [
            {"count": 1, "lines": ["00" * 16], "points": [[10, 20, 30, 40]], "duration": 0.004},
            {"count": 0, "lines": [], "points": [], "duration": 0.002}]}}
        paths = {name: os.path.join(d, name) for name in ("report.json", "sent.raw", "filtered.raw")}
        with open(paths["report.json"], "w") as f:
            json.dump(report, f)
        with open(paths["sent.raw"], "wb") as f:
            f.write(sent)
        with open(paths["filtered.raw"], "wb") as f:
            f.write(filtered)
        out_dir = os.path.join(d, "pictures")
        r = subprocess.run([sys.executable, tool, "--report", paths["report.json"], "--images", paths["sent.raw"],
                            "--filtered", paths["filtered.raw"], "--out", out_dir],
                           capture_output=True, text=True, timeout=60)
        check(r.returncode == 0, f"exit status {r.returncode}: {r.stderr}")
        check(r.stdout == "Frames: 2 reached the image client (0 to 1 line records)\n"
                          "Frame rates (frames/second): 250.000000 500.000000\n"
                          f"Pictures: {out_dir}/frame_0.png to frame_1.png, {out_dir}/overview.png\n",
              f"summary {r.stdout!r}")

        with Image.open(os.path.join(out_dir, "frame_0.png")) as p:
            p.load()
            check(p.size == (2 * WIDTH, HEIGHT + 20), f"frame 0: size {p.size}")
            p = p.convert("RGB")
            check(p.getpixel((200, 200)) == (100, 100, 100), "frame 0: the image sent")
            check(p.getpixel((WIDTH + 200, 200)) == (50, 50, 50), "frame 0: the filtered image")
            # Point (10, 20) of the 160 x 120 records lies at (21, 41) of a panel, (30, 40) at (61, 81).
            for left in (0, WIDTH):
                check(RED in colours_around(p, left + 21, 41), f"frame 0: no ring at the brightest point ({left})")
                check(BLUE in colours_around(p, left + 61, 81), f"frame 0: no square at the darkest point ({left})")
                check(RED not in colours_around(p, left + 61, 81, 2), f"frame 0: a ring at the darkest point ({left})")
        with Image.open(os.path.join(out_dir, "frame_1.png")) as p:
            p = p.convert("RGB")
            check(all(p.getpixel((x, 10)) == (x % 256,) * 3 for x in range(WIDTH)), "frame 1: the image sent")
            check(p.getpixel((WIDTH + 100, 100)) == EMPTY, "frame 1: a filtered image where none was kept")
        with Image.open(os.path.join(out_dir, "overview.png")) as p:
            p.load()
            check(p.size == (2 * WIDTH, 20 + HEIGHT // 2 + 20), f"overview: size {p.size}")

        r = subprocess.run([sys.executable, tool, "--report", os.path.join(d, "none.json"), "--out", out_dir],
                           capture_output=True, text=True, timeout=60)
        check(r.returncode == 2 and "cannot read" in r.stderr, f"missing report: {r.returncode} {r.stderr!r}")
    print(f"{len(failures)} failure(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
