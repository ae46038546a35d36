"""The filtering module's DDR output against scipy.ndimage: every one of the 19200 words of every image.

usage: filtering_reference.py PROBE
PROBE runs the module over whole 160 x 120 images of little-endian int32 read from standard input and writes
each output buffer the same way into the file named by its argument. The reference is mean_filter_reference's, with the module's all-ones kernel.
"""
import os
import subprocess
import sys
import tempfile

import numpy as np

from mean_filter_reference import HEIGHT, INT32_MAX, INT32_MIN, WIDTH, differs, impulse, reference


def main():
    probe = sys.argv[1]
    rng = np.random.default_rng(20240611)
    ones = np.ones((7, 7), dtype=np.int64)
    cases = [
        ("random full range", rng.integers(INT32_MIN, INT32_MAX, size=(HEIGHT, WIDTH), endpoint=True)),
        ("random 0..255", rng.integers(0, 255, size=(HEIGHT, WIDTH), endpoint=True)),
        ("random full range, second input buffer", rng.integers(INT32_MIN, INT32_MAX, size=(HEIGHT, WIDTH),
                                                                endpoint=True)),
        ("uniform 300", np.full((HEIGHT, WIDTH), 300)),
        ("impulse 245 at the corner", impulse(0, 0, 245)),
    ]
    data = b"".join(image.astype("<i4").tobytes() for _, image in cases)
    with tempfile.TemporaryDirectory() as directory:
        output = os.path.join(directory, "filtered.bin")
        subprocess.run([probe, output], input=data, stdout=subprocess.DEVNULL, check=True)
        with open(output, "rb") as f:
            out = f.read()
    got = np.frombuffer(out, dtype="<i4").astype(np.int64)
    if got.size != len(cases) * WIDTH * HEIGHT:
        print(f"FAIL probe gave {got.size} words for {len(cases)} images")
        return 1
    got = got.reshape(len(cases), HEIGHT, WIDTH)

    failures = 0
    for (name, image), result in zip(cases, got):
        failures += differs(name, result, reference(image, ones))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
