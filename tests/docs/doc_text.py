"""What the documentation's tests read from a page of docs/: its tables, its fenced code blocks and its example
messages of the processor link."""
import re

FENCE = re.compile(r"^```(\w*)$")
HEADING = re.compile(r"^#+ (.*)$")
# One message of an example session: who sends it, request or answer, its bytes with `|` between the fields.
MESSAGE = re.compile(r"^(sim|peer)\s+(request|answer)\s+([0-9A-F |]+)$")


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def code_blocks(text, language=None):
    """The fenced code blocks as (line number, language, content), optionally only those of `language`."""
    blocks, lines = [], text.split("\n")
    i = 0
    while i < len(lines):
        opening = FENCE.match(lines[i])
        if opening:
            start = i
            i += 1
            while i < len(lines) and lines[i] != "```":
                i += 1
            if language is None or opening.group(1) == language:
                blocks.append((start + 1, opening.group(1), "\n".join(lines[start + 1:i])))
        i += 1
    return blocks


def prose(text):
    """The page without its code: fenced blocks and indented blocks (a report's header can look like a link)."""
    kept, fenced = [], False
    for line in text.split("\n"):
        if FENCE.match(line) or line == "```":
            fenced = not fenced
        elif not fenced and not line.startswith("    "):
            kept.append(line)
    return "\n".join(kept)


def headings(text):
    """The headings of the page, outside its code."""
    return [m.group(1) for m in map(HEADING.match, prose(text).split("\n")) if m]


def anchor(heading):
    """The anchor of a heading as a Markdown renderer makes it: lower case, punctuation dropped, blanks as
    hyphens."""
    return re.sub(r"[^\w\- ]", "", heading.lower()).replace(" ", "-")


def cells(line):
    return [c.strip() for c in line.strip().strip("|").split("|")]


def tables(text):
    """Every table as {"heading", "line", "header", "rows"}; cells are stripped text. Fenced blocks are skipped."""
    found, lines = [], text.split("\n")
    heading, fenced, i = "", False, 0
    while i < len(lines):
        line = lines[i]
        if FENCE.match(line) or line == "```":
            fenced = not fenced
        elif not fenced and HEADING.match(line):
            heading = HEADING.match(line).group(1)
        elif not fenced and line.startswith("|") and i + 1 < len(lines) and re.match(r"^\|[-| ]+\|$", lines[i + 1]):
            start, header = i, cells(line)
            i += 2
            rows = []
            while i < len(lines) and lines[i].startswith("|"):
                rows.append(cells(lines[i]))
                i += 1
            found.append({"heading": heading, "line": start + 1, "header": header, "rows": rows})
            continue
        i += 1
    return found


def table(text, *header):
    """The one table whose header row begins with the given column names."""
    matching = [t for t in tables(text) if t["header"][:len(header)] == list(header)]
    if len(matching) != 1:
        raise SystemExit(f"FAIL: {len(matching)} tables with the header {header!r}")
    return matching[0]


def unquote(cell):
    """A cell without its backticks."""
    return cell.replace("`", "")


def number(cell):
    """The first number of a cell (decimal or 0x hexadecimal), or None."""
    found = re.search(r"0x[0-9A-Fa-f]+|\d+", unquote(cell))
    return int(found.group(0), 0) if found else None


def messages(text):
    """The example messages of the page in their order, each {"line", "who", "kind", "groups", "bytes",
    "decoding"}: the byte groups between the `|`, the bytes, and the decoding written under it."""
    found, lines = [], text.split("\n")
    for i, line in enumerate(lines):
        m = MESSAGE.match(line)
        if not m:
            continue
        groups = [bytes.fromhex(g) for g in m.group(3).split("|")]
        decoding = lines[i + 1].strip() if i + 1 < len(lines) else ""
        found.append({"line": i + 1, "who": m.group(1), "kind": m.group(2), "groups": groups,
                      "bytes": b"".join(groups), "decoding": decoding})
    return found


def python_block(text, defines):
    """Runs the one python block of the page that defines `defines` and returns its namespace."""
    matching = [code for _, _, code in code_blocks(text, "python") if f"def {defines}(" in code]
    if len(matching) != 1:
        raise SystemExit(f"FAIL: {len(matching)} python blocks define {defines}")
    namespace = {}
    exec(compile(matching[0], f"<python block defining {defines}>", "exec"), namespace)
    return namespace
