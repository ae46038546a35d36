"""The CTest labels that the README names are the labels the build's tests carry, no more and no fewer, and
every test carries one of the README's area labels.

Usage: readme_labels.py README CTEST BUILD_DIR
"""
import re
import subprocess
import sys

from failures import Failures

# The README's paragraph on the labels starts with this sentence and ends at the next blank line.
START = "The tests carry their area as a CTest label"
LABEL = re.compile(r"`([a-z_]+)`")


def readme_labels(path):
    """The labels of the paragraph: (area labels, labels across the areas)."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    start = text.find(START)
    if start < 0:
        raise SystemExit(f"FAIL: no README paragraph starts with {START!r}")
    paragraph = text[start:text.find("\n\n", start)]
    areas, across = paragraph.split("cut across", 1) if "cut across" in paragraph else (paragraph, "")
    return set(LABEL.findall(areas)), set(LABEL.findall(across))


def ctest(ctest_command, build, *args):
    r = subprocess.run([ctest_command, *args], cwd=build, capture_output=True, text=True, timeout=120)
    if r.returncode != 0:
        raise SystemExit(f"FAIL: ctest {' '.join(args)}: exit status {r.returncode}\n{r.stdout}{r.stderr}")
    return r.stdout


def main(readme, ctest_command, build):
    areas, across = readme_labels(readme)
    out = ctest(ctest_command, build, "--print-labels")
    built = {line.strip() for line in out.split("All Labels:", 1)[-1].splitlines() if line.strip()}
    failures = Failures()
    if areas & across:
        failures.append(f"labels both of an area and across the areas: {sorted(areas & across)}")
    if built - areas - across:
        failures.append(f"labels the README does not name: {sorted(built - areas - across)}")
    if (areas | across) - built:
        failures.append(f"labels the README names that no test carries: {sorted((areas | across) - built)}")
    pattern = "^(" + "|".join(sorted(areas)) + ")$"
    outside = ctest(ctest_command, build, "-N", "-LE", pattern)
    unlabelled = re.findall(r"Test\s+#\d+: (\S+)", outside)
    if unlabelled:
        failures.append(f"tests without an area label: {unlabelled}")
    return failures.report()


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:4]))
