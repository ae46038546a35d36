"""The pages of docs/ point at what exists: every link to a page and to a heading of one, every path of the
source tree they name, and every function they name in a file of it. The index (docs/README.md) and the
README's contents list every page, and the README's links point at what exists too.

Usage: doc_links.py SOURCE_DIR
"""
import os
import re
import sys

import doc_text

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "system"))
from failures import Failures  # noqa: E402

LINK = re.compile(r"\]\(([^)#]*)(?:#([^)]*))?\)")
PATH = re.compile(r"`((?:[\w.-]+/)+[\w.-]*)`")
# "`name` in `path`" and "`a` and `b` (`path`)".
FUNCTION_IN = re.compile(r"`(\w+)` in `([\w/.-]+\.py)`")
FUNCTIONS_OF = re.compile(r"`(\w+)`(?: and `(\w+)`)? \(`([\w/.-]+\.py)`\)")
# Paths a run or a build makes, not the source tree.
MADE = ("build/", "build-", "/usr/", "boost/")


def check_links(failures, path, name):
    """Every link of the file at `path` to a file, and to a heading of a Markdown file, leads to one."""
    for target, heading in dict.fromkeys(LINK.findall(doc_text.prose(doc_text.read(path)))):
        if "://" in target:
            continue
        linked = os.path.normpath(os.path.join(os.path.dirname(path), target)) if target else path
        if not os.path.exists(linked):
            failures.append(f"{name}: link to {target}, which is not there")
        elif heading and linked.endswith(".md"):
            failures.check(heading in {doc_text.anchor(h) for h in doc_text.headings(doc_text.read(linked))},
                           f"{name}: link to {target}#{heading}, a heading that is not there")


def main(source):
    failures = Failures()
    docs = os.path.join(source, "docs")
    pages = sorted(p for p in os.listdir(docs) if p.endswith(".md"))
    index = doc_text.read(os.path.join(docs, "README.md"))
    readme = doc_text.read(os.path.join(source, "README.md"))
    for page in pages:
        if page != "README.md":
            failures.check(f"]({page})" in index, f"docs/README.md does not list {page}")
        failures.check(f"](docs/{page})" in readme, f"the README does not list docs/{page}")
    check_links(failures, os.path.join(source, "README.md"), "README.md")
    for page in pages:
        text = doc_text.read(os.path.join(docs, page))
        flat = re.sub(r"\s+", " ", text)
        check_links(failures, os.path.join(docs, page), page)
        for path in PATH.findall(flat):
            if path.startswith(MADE) or "<" in path:
                continue
            failures.check(os.path.exists(os.path.join(source, path.rstrip("/"))), f"{page}: no {path} in the sources")
        named = [(f, p) for f, p in FUNCTION_IN.findall(flat)]
        named += [(f, p) for a, b, p in FUNCTIONS_OF.findall(flat) for f in (a, b) if f]
        for function, path in named:
            file = os.path.join(source, path)
            failures.check(os.path.exists(file) and re.search(rf"^def {function}\(", doc_text.read(file), re.M),
                           f"{page}: no function {function} in {path}")
        failures.check(named or page != "image_pipeline.md", f"{page}: names no reference code")
    return failures.report()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
