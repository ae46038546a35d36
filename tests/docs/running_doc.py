"""The running page's statements on the build against the sources: scripts/setup.sh builds and tests with one
job per processor that `nproc` reports, in every build and test command; the files the page names as the
source of the -Wtsan warnings reach Boost.Asio (through the project's headers) and Asio's fenced block uses
the fence the warning is about.

Usage: running_doc.py PAGE SOURCE_DIR
"""
import os
import re
import sys

import doc_text

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "system"))
from failures import Failures  # noqa: E402

FENCED_BLOCK = "/usr/include/boost/asio/detail/std_fenced_block.hpp"


def reaches(source, path, wanted, seen=None):
    """Whether the file includes `wanted`, itself or through the project's own headers."""
    seen = set() if seen is None else seen
    if path in seen or not os.path.exists(os.path.join(source, path)):
        return False
    seen.add(path)
    for include in re.findall(r'^#include [<"]([^>"]+)[>"]', doc_text.read(os.path.join(source, path)), re.M):
        if include.startswith(wanted) or reaches(source, include, wanted, seen):
            return True
    return False


def main(page, source):
    failures = Failures()
    text = re.sub(r"\s+", " ", doc_text.read(page))
    script = doc_text.read(os.path.join(source, "scripts", "setup.sh"))
    failures.check("with as many jobs as `nproc` reports" in text, "the page does not say how many jobs")
    failures.check(re.search(r"^jobs=\$\(nproc\)$", script, re.M) is not None, "setup.sh does not take nproc's jobs")
    commands = re.findall(r"^\s*(\(cd ([^)]*)&& )?(cmake --build|ctest)\b(.*)$", script, re.M)
    failures.check(len(commands) >= 3, f"setup.sh has {len(commands)} build and test commands")
    for _, where, command, rest in commands:
        # The page's exception: the fuzz corpus replay's tests, one at a time.
        one_at_a_time = command == "ctest" and "$build-fuzz" in where
        failures.check(('-j"$jobs"' in rest) != one_at_a_time, f"setup.sh runs {command}{rest} in {where!r}")
    failures.check("the replay of the fuzz corpus runs one test at a time" in text, "the fuzz replay's jobs")

    named = re.findall(r"`((?:parvex|tests/transport)/[\w/]+\.cpp)`", text)
    failures.check(len(named) == 2, f"the page names {named} as the warnings' source")
    for path in named:
        failures.check(reaches(source, path, "boost/asio"), f"{path} does not reach Boost.Asio")
    failures.check("boost/asio/detail/std_fenced_block.hpp" in text and os.path.exists(FENCED_BLOCK)
                   and "std::atomic_thread_fence" in doc_text.read(FENCED_BLOCK), "Asio's fenced block")
    return failures.report()


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:3]))
