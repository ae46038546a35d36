"""The 7 x 7 mean filter against scipy.ndimage: every one of the 19200 output words must match.

usage: mean_filter_reference.py PROBE
PROBE reads the 49 kernel words and then whole 160 x 120 images as little-endian int32 on standard input and
writes each filtered image the same way.
"""
import subprocess
import sys

import numpy as np
import scipy.ndimage

WIDTH, HEIGHT = 160, 120
INT32_MIN, INT32_MAX = -(2**31), 2**31 - 1


def reference(image, kernel):
    """Weighted 7 x 7 sum with the edge repeated, wrapped to int32, |sum / 49| truncated, low 8 bits."""
    total = scipy.ndimage.correlate(image.astype(np.int64), kernel.astype(np.int64), mode="nearest")
    wrapped = ((total + 2**31) % 2**32) - 2**31
    mean = np.where(wrapped < 0, -((-wrapped) // 49), wrapped // 49)
    return np.abs(mean) & 0xFF


def run_probe(probe, kernel, images):
    data = kernel.astype("<i4").tobytes() + b"".join(i.astype("<i4").tobytes() for i in images)
    out = subprocess.run([probe], input=data, stdout=subprocess.PIPE, check=True).stdout
    got = np.frombuffer(out, dtype="<i4").astype(np.int64)
    if got.size != len(images) * WIDTH * HEIGHT:
        raise SystemExit(f"probe gave {got.size} words for {len(images)} images")
    return got.reshape(len(images), HEIGHT, WIDTH)


def differs(name, got, want):
    """Prints whether `got` matches `want` word for word, and where it first does not; True when it does not."""
    bad = np.argwhere(got != want)
    if not bad.size:
        print(f"ok   {name}")
        return False
    y, x = bad[0]
    print(f"FAIL {name}: {len(bad)} of {WIDTH * HEIGHT} words differ, first at ({x}, {y}): "
          f"{got[y, x]} instead of {want[y, x]}")
    return True


def impulse(x, y, value):
    image = np.zeros((HEIGHT, WIDTH), dtype=np.int64)
    image[y, x] = value
    return image


def main():
    probe = sys.argv[1]
    rng = np.random.default_rng(20240610)
    ones = np.ones((7, 7), dtype=np.int64)
    full = lambda: rng.integers(INT32_MIN, INT32_MAX, size=(HEIGHT, WIDTH), endpoint=True)
    byte = lambda: rng.integers(0, 255, size=(HEIGHT, WIDTH), endpoint=True)
    checker = np.where((np.indices((HEIGHT, WIDTH)).sum(axis=0) % 2) == 0, INT32_MAX, INT32_MIN)

    cases = [
        ("random full range, seed a", full(), ones),
        ("random full range, seed b", full(), ones),
        ("random 0..255", byte(), ones),
        ("random 0..255, again", byte(), ones),
        ("uniform 300", np.full((HEIGHT, WIDTH), 300), ones),
        ("uniform INT32_MAX", np.full((HEIGHT, WIDTH), INT32_MAX), ones),
        ("uniform INT32_MIN", np.full((HEIGHT, WIDTH), INT32_MIN), ones),
        ("checkerboard of the extremes", checker, ones),
        ("impulse 245 at the corner", impulse(0, 0, 245), ones),
        ("impulse 245 at the far corner", impulse(WIDTH - 1, HEIGHT - 1, 245), ones),
        ("impulse -100 inside", impulse(80, 60, -100), ones),
        ("impulse -48 inside", impulse(80, 60, -48), ones),
        # A kernel that is not symmetric catches transposed or flipped coefficients.
        ("random kernel, random full range", full(), rng.integers(-3, 3, size=(7, 7), endpoint=True)),
    ]

    failures = 0
    by_kernel = {}
    for name, image, kernel in cases:
        by_kernel.setdefault(kernel.tobytes(), (kernel, []))[1].append((name, image))
    for kernel, group in by_kernel.values():
        got = run_probe(probe, kernel, [image for _, image in group])
        for (name, image), out in zip(group, got):
            failures += differs(name, out, reference(image, kernel))
            # The documented values, independent of the reference.
            if name == "uniform 300" and not np.all(out == 44):
                failures += 1
                print("FAIL uniform 300 does not give 44 everywhere")
            if name == "impulse 245 at the corner" and (out[0, 0], out[3, 3], out[4, 4]) != (80, 5, 0):
                failures += 1
                print(f"FAIL corner impulse gives {out[0, 0]}, {out[3, 3]}, {out[4, 4]} instead of 80, 5, 0")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
