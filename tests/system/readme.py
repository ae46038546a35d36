"""What the README tests share: the README's command blocks, a copy of the sources to run them in, and a bounded
run of one block."""
import os
import re
import shutil
import subprocess

# The first word of a block that is a shell command (the other indented blocks are records, reports and output).
COMMAND = re.compile(r"^(scripts/|/usr/bin/python3 |cd |cmake |build/|\(cd |mkdir |[A-Z_]+=)")


def blocks(readme):
    """Every indented block of the README, as (line number, text) with the indentation removed."""
    with open(readme, encoding="utf-8") as f:
        lines = f.read().split("\n")
    found = []
    i = 0
    while i < len(lines):
        if lines[i].startswith("    ") and (i == 0 or not lines[i - 1].strip()):
            start = i
            while i < len(lines) and lines[i].startswith("    "):
                i += 1
            found.append((start + 1, "\n".join(line[4:] for line in lines[start:i])))
        else:
            i += 1
    return found


def command_blocks(readme):
    return [(n, text) for n, text in blocks(readme) if COMMAND.match(text)]


def command_block(readme, first_line):
    """The one command block of the README that starts with `first_line`."""
    matching = [text for _, text in command_blocks(readme) if text.split("\n", 1)[0] == first_line]
    if len(matching) != 1:
        raise SystemExit(f"FAIL: the README has {len(matching)} command blocks starting with {first_line!r}")
    return matching[0]


def copy_sources(source, destination):
    """The sources as a fresh clone would have them, with the uncommitted changes of `source`: the files git
    tracks or would track, copied into a repository of their own whose one commit holds them all."""
    listed = subprocess.run(["git", "-C", source, "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
                            capture_output=True, check=True).stdout.decode().split("\0")
    for path in filter(None, listed):
        origin = os.path.join(source, path)
        if not os.path.lexists(origin):
            continue  # deleted in the work tree
        target = os.path.join(destination, path)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copy2(origin, target, follow_symlinks=False)
    git = ["git", "-C", destination, "-c", "user.name=test", "-c", "user.email=test@localhost"]
    subprocess.run(git[:3] + ["init", "-q"], check=True)
    subprocess.run(git + ["add", "-A"], check=True)
    subprocess.run(git + ["commit", "-q", "-m", "sources"], check=True)


def untracked(repository):
    """Every path that git reports as new or ignored in the repository."""
    out = subprocess.run(["git", "-C", repository, "status", "--porcelain", "--ignored", "--untracked-files=all"],
                         capture_output=True, text=True, check=True).stdout
    return [line[3:] for line in out.splitlines()]


def run_block(text, cwd, env, timeout):
    """Runs the block with bash, as pasted into a terminal. Returns (exit status, standard output, standard error);
    the status is None when the block did not end within `timeout` seconds (its processes are then killed)."""
    process = subprocess.Popen(["bash", "-c", text], cwd=cwd, env=env, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True, start_new_session=True)
    try:
        out, err = process.communicate(timeout=timeout)
        return process.returncode, out, err
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, 9)
        out, err = process.communicate()
        return None, out, err
