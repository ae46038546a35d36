#!/usr/bin/python3
"""Pictures of the frames of a run, from what the image client stand-in and the software stand-in kept.

For frame k it writes DIR/frame_<k>.png: on the left the image the client sent (320 x 240), on the right the
filtered image the software turned into that frame's line block (160 x 120, drawn twice as large), when
--filtered gives them; on both, the frame's line records: a red ring at each record's first brightest point
and a blue square at its first darkest point. Under them, the frame's number, its line count and its frame rate.
DIR/overview.png shows every frame (the first 100 of a longer run) at half size, each with its frame rate.

Then it prints a short summary: the frames, their frame rates and where the pictures are.

  --report FILE     the image client's JSON report (its "points" and "duration" of each frame)
  --images FILE     the images the client sent, back to back (image_client.py --sent-images)
  --filtered FILE   the filtered images, 160 x 120 bytes each (pipeline_software.py --filtered-images)
  --out DIR         where the pictures go (created)

Run with Debian's /usr/bin/python3 (python3-pil). Exit status: 0 when the pictures are written, 2 on bad usage
or input files that cannot be read.
"""
import argparse
import json
import os
import sys

try:
    from PIL import Image, ImageDraw
except ImportError:
    print(f"{sys.argv[0]}: {sys.executable} has no PIL module: run it with /usr/bin/python3 (Debian's "
          f"python3-pil)", file=sys.stderr)
    sys.exit(2)

WIDTH, HEIGHT = 320, 240
SMALL_WIDTH, SMALL_HEIGHT = 160, 120
SCALE = WIDTH // SMALL_WIDTH  # line records are in the 160 x 120 coordinates of the filtered image
CAPTION = 20
BRIGHTEST = (255, 40, 40)
DARKEST = (40, 120, 255)
BACKGROUND = (32, 32, 32)
TEXT = (235, 235, 235)
OVERVIEW_FRAMES = 100
OVERVIEW_COLUMNS = 5


def rate(duration):
    """The frame rate as display0 prints it."""
    return "%f" % (1.0 / duration) if duration > 0 else "inf"


def chunks(path, size):
    if path is None:
        return []
    with open(path, "rb") as f:
        data = f.read()
    return [data[i:i + size] for i in range(0, len(data) - size + 1, size)]


def mark(draw, points, left):
    """The records' points on a panel of 320 x 240 whose left edge is at x = left."""
    for bx, by, dx, dy in points:
        x, y = left + SCALE * bx + SCALE // 2, SCALE * by + SCALE // 2
        draw.ellipse((x - 4, y - 4, x + 4, y + 4), outline=BRIGHTEST, width=2)
        x, y = left + SCALE * dx + SCALE // 2, SCALE * dy + SCALE // 2
        draw.rectangle((x - 3, y - 3, x + 3, y + 3), outline=DARKEST, width=2)


def frame_picture(k, frame, sent, filtered, panels):
    picture = Image.new("RGB", (panels * WIDTH, HEIGHT + CAPTION), BACKGROUND)
    if sent is not None:
        picture.paste(Image.frombytes("L", (WIDTH, HEIGHT), sent).convert("RGB"), (0, 0))
    if filtered is not None:
        small = Image.frombytes("L", (SMALL_WIDTH, SMALL_HEIGHT), filtered)
        picture.paste(small.resize((WIDTH, HEIGHT), Image.NEAREST).convert("RGB"), (WIDTH, 0))
    draw = ImageDraw.Draw(picture)
    points = [p for p in frame.get("points", []) if len(p) == 4]
    for panel in range(panels):
        mark(draw, points, panel * WIDTH)
    draw.text((4, HEIGHT + 4), f"frame {k}: {frame['count']} line records, {rate(frame['duration'])} frames/second",
              fill=TEXT)
    return picture


def overview(pictures, frames):
    """Each frame's picture at half size with its own caption, under a line that spans the frame rates."""
    shown = pictures[:OVERVIEW_FRAMES]
    cell_w, cell_h = shown[0].width // 2, HEIGHT // 2
    rows = (len(shown) + OVERVIEW_COLUMNS - 1) // OVERVIEW_COLUMNS
    columns = min(len(shown), OVERVIEW_COLUMNS)
    picture = Image.new("RGB", (columns * cell_w, CAPTION + rows * (cell_h + CAPTION)), BACKGROUND)
    draw = ImageDraw.Draw(picture)
    for i, p in enumerate(shown):
        x, y = (i % OVERVIEW_COLUMNS) * cell_w, CAPTION + (i // OVERVIEW_COLUMNS) * (cell_h + CAPTION)
        picture.paste(p.crop((0, 0, p.width, HEIGHT)).resize((cell_w, cell_h)), (x, y))
        draw.text((x + 4, y + cell_h + 4), f"frame {i}: {rate(frames[i]['duration'])} frames/second", fill=TEXT)
    rates = [1.0 / f["duration"] for f in frames if f["duration"] > 0]
    span = f"frame rates {min(rates):f} to {max(rates):f} frames/second" if rates else "no frame rate"
    more = f", the first {OVERVIEW_FRAMES} shown" if len(frames) > OVERVIEW_FRAMES else ""
    draw.text((4, 4), f"{len(frames)} frames{more}: {span}", fill=TEXT)
    return picture


def main(argv):
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--report", required=True)
    p.add_argument("--images")
    p.add_argument("--filtered")
    p.add_argument("--out", required=True)
    args = p.parse_args(argv)
    try:
        with open(args.report) as f:
            frames = json.load(f)["results"]["frames"]
        sent = chunks(args.images, WIDTH * HEIGHT)
        filtered = chunks(args.filtered, SMALL_WIDTH * SMALL_HEIGHT)
    except (OSError, ValueError, KeyError) as e:
        print(f"frame_pictures: cannot read the run's files: {e}", file=sys.stderr)
        return 2

    os.makedirs(args.out, exist_ok=True)
    pictures = []
    panels = 2 if filtered else 1
    for k, frame in enumerate(frames):
        picture = frame_picture(k, frame, sent[k] if k < len(sent) else None,
                                filtered[k] if k < len(filtered) else None, panels)
        picture.save(os.path.join(args.out, f"frame_{k}.png"))
        pictures.append(picture)
    if pictures:
        overview(pictures, frames).save(os.path.join(args.out, "overview.png"))

    counts = [f["count"] for f in frames]
    each = f"{counts[0]} line records each" if len(set(counts)) == 1 else f"{min(counts)} to {max(counts)} line records"
    print(f"Frames: {len(frames)} reached the image client" + (f" ({each})" if frames else ""))
    if frames:
        print("Frame rates (frames/second): " + " ".join(rate(f["duration"]) for f in frames[:OVERVIEW_FRAMES])
              + (" ..." if len(frames) > OVERVIEW_FRAMES else ""))
        last = "" if len(frames) == 1 else f" to frame_{len(frames) - 1}.png"
        print(f"Pictures: {args.out}/frame_0.png{last}, {args.out}/overview.png")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
