"""`scripts/setup.sh run` under faults. Each row runs the script in a network namespace of its own, so the rows
run side by side on the platform's fixed ports, and each is bounded in wall time. The fault comes once the
first frame rate is printed, with the run going on:

  sigint          SIGINT to the script's whole process group, as a Ctrl-C in a terminal sends it: the run ends
                  with the end report, end_of_simulation and the end of the simulation at the software
                  stand-in; the console copy is complete; the simulator ends killed by SIGINT after its end
                  (status 130) and the script exits with that status
  stop_software,  SIGSTOP of the stand-in, then the stop file: the script ends within 20 s, names the stopped
  stop_client     stand-in and leaves no stand-in behind
  kill_software,  SIGKILL of the stand-in (then, for the image client, the stop file once it has gone, since the
  kill_client     software waits for frames that may not come): the killed stand-in is named, killed by SIGKILL
  reset_images,   the connection reset at the simulator's end (the image connection, then the stop file, since
  reset_results   the software waits for frames that do not come; the results connection): the image client is
                  named with its reason
  kill_simulator  SIGKILL of the simulator: the simulator is named, not the stand-ins that lost their links

Usage: run_faults.py SOURCE_DIR BUILD_DIR [--row NAME]   (--row: run one row here, in the current namespace)
"""
import argparse
import json
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from failures import Failures

FRAMES = 40  # a frame takes tens of milliseconds: the run is still going on when the fault comes
BOUND = 90  # seconds a row may take in all
STOP_BOUND = 20  # seconds from the stop file to the script's end, with a stand-in stopped
SKIP = 77

SOFTWARE, CLIENT = "pipeline software stand-in", "image client stand-in"
ROLE_SCRIPTS = {SOFTWARE: "pipeline_software.py", CLIENT: "image_client.py"}
SUMMARY_NAMES = {SOFTWARE: "Pipeline software stand-in", CLIENT: "Image client stand-in"}


class Run:
    """One `scripts/setup.sh run` in its own session, so that its process group is its own."""

    def __init__(self, source, build, work):
        self.work = os.path.join(work, "run")
        self.stop_file = os.path.join(self.work, "config", "sc_stop")
        env = dict(os.environ, OMBRIX_BUILD_DIR=build, OMBRIX_RUN_DIR=self.work, OMBRIX_FRAMES=str(FRAMES))
        self.process = subprocess.Popen(["bash", os.path.join(source, "scripts", "setup.sh"), "run"], env=env,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                        start_new_session=True)
        self.out = []
        self.ended = None
        self.pidfds = {}

    def wait_for_first_frame(self):
        """True once the first frame rate is printed; False when the script's output ended first."""
        for line in self.process.stdout:
            self.out.append(line)
            if line.endswith("frames/second\n"):
                # The stand-ins' ends are watched from here on, whoever reaps them.
                for role in ROLE_SCRIPTS:
                    self.pidfds[role] = os.pidfd_open(self.standin(role))
                return True
        return False

    def standin(self, role):
        children = []
        for task in os.listdir(f"/proc/{self.process.pid}/task"):
            with open(f"/proc/{self.process.pid}/task/{task}/children") as f:
                children += f.read().split()
        for child in children:
            try:
                with open(f"/proc/{child}/cmdline", "rb") as f:
                    words = f.read().split(b"\0")
            except OSError:
                continue
            if any(word.endswith(ROLE_SCRIPTS[role].encode()) for word in words):
                return int(child)
        raise SystemExit(f"FAIL: no {role} among the script's children")

    def simulator(self):
        for task in os.listdir("/proc"):
            if task.isdigit():
                try:
                    with open(f"/proc/{task}/cmdline", "rb") as f:
                        words = f.read().split(b"\0")
                    with open(f"/proc/{task}/stat") as f:
                        session = int(f.read().rsplit(")", 1)[1].split()[3])
                except OSError:
                    continue
                if session == self.process.pid and words[0].endswith(b"/platform_simulator"):
                    return int(task)
        raise SystemExit("FAIL: no simulator in the script's session")

    def gone(self, role, timeout):
        """True once the stand-in has ended (within `timeout` seconds)."""
        return bool(select.select([self.pidfds[role]], [], [], timeout)[0])

    def finish(self, timeout):
        """(exit status or None when the script had to be killed, standard output, standard error)."""
        if self.ended is None:
            try:
                rest, err = self.process.communicate(timeout=max(0.0, timeout))
                status = self.process.returncode
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, signal.SIGKILL)
                rest, err = self.process.communicate()
                status = None
            self.ended = status, "".join(self.out) + rest, err
        return self.ended

    def file(self, *path):
        try:
            with open(os.path.join(self.work, *path), errors="replace") as f:
                return f.read()
        except OSError:
            return None


def reset(port):
    """Resets the simulator's end of the connection to `port` (the kernel destroys the socket: the image client
    sees the connection reset). Returns what ss printed."""
    return subprocess.run(["ss", "-K", "-t", "state", "established", "dst", "127.0.0.1", "dport", "=", f":{port}"],
                          capture_output=True, text=True, timeout=30).stdout


# AddressSanitizer's note on the stack it cannot follow when the process ends by the signal from the kernel's
# thread after the simulation's own stacks were used; not the simulator's output.
SANITIZER_NOTE = re.compile(r"==\d+==WARNING: ASan is ignoring requested __asan_handle_no_return:.*\n"
                            r"False positive error reports may follow\n"
                            r"For details see https://github.com/google/sanitizers/issues/189\n")


def without_sanitizer_notes(text):
    return SANITIZER_NOTE.sub("", text)


def summary(out, who):
    """The script's summary line of `who` ("Simulator" or a stand-in's), after the name."""
    match = re.search(rf"^{who}: (.*)$", out, re.M)
    return match.group(1) if match else None


def named(err):
    """The script's line naming the party whose failure came first."""
    lines = [line for line in err.splitlines()
             if (line.startswith("The ") and " failed" in line) or line.startswith("The simulator was ended")]
    return lines[0] if len(lines) == 1 else f"{len(lines)} lines naming a party in {err!r}"


def row_sigint(run, f, source):
    os.killpg(run.process.pid, signal.SIGINT)
    status, out, err = run.finish(BOUND)
    # After its clean end the simulator ends killed by the signal, and the script passes that status on.
    expected = 128 + signal.SIGINT
    f.check(summary(out, "Simulator") is not None and
            summary(out, "Simulator").startswith(f"exit status {expected} "),
            f"the simulator's status: {summary(out, 'Simulator')!r}")
    f.check(status == expected, f"exit status {status}")
    console = run.file("simulator.log") or ""
    f.check(console.count("SIGINT: the simulation stops") == 1, "not one SIGINT line on the console")
    f.check(re.search(r"\nSimulation has ended @\S+ s\nSimulation wall clock time: \d+ seconds\.\n\n$",
                      without_sanitizer_notes(console)),
            f"no end report at the end of the console copy: {console[-300:]!r}")
    f.check(console in out, "the console copy and what the script showed differ")
    end = run.file("config", "end_of_simulation")
    f.check(end is not None and end.isdigit(), f"end_of_simulation holds {end!r}")
    report = json.loads(run.file("software_report.json") or "{}")
    f.check(report.get("end_of_simulation") == 1, "the software stand-in did not get the end of the simulation")
    f.check(named(err) == f"The simulator was ended by SIGINT (exit status {expected}): see "
                          f"{run.work}/simulator.log", f"named: {named(err)!r}")


def stop_row(role):
    def row(run, f, source):
        os.kill(run.standin(role), signal.SIGSTOP)
        open(run.stop_file, "w").close()
        status, out, err = run.finish(STOP_BOUND)
        f.check(status is not None, f"the script did not end within {STOP_BOUND} s of the stop file")
        f.check(status == 1, f"exit status {status}")
        f.check(summary(out, "Simulator") is not None and summary(out, "Simulator").startswith("exit status 0 "),
                f"the simulator's status: {summary(out, 'Simulator')!r}")
        stopped = "still waiting 10 s after the simulator ended, stopped with SIGTERM"
        f.check((summary(out, SUMMARY_NAMES[role]) or "").startswith(stopped + " ("),
                f"{role}: {summary(out, SUMMARY_NAMES[role])!r}")
        f.check(named(err).startswith(f"The {role} failed: {stopped} (see "), f"named: {named(err)!r}")
        for other in ROLE_SCRIPTS:
            f.check(run.gone(other, 0), f"the {other} is still there")
    return row


def kill_row(role):
    def row(run, f, source):
        os.kill(run.standin(role), signal.SIGKILL)
        if role == CLIENT:
            f.check(run.gone(role, BOUND), "the image client did not end")
            open(run.stop_file, "w").close()
        status, out, err = run.finish(BOUND)
        f.check(status == 1, f"exit status {status}")
        # The processor closing the link ends the run as asked.
        f.check((summary(out, "Simulator") or "").startswith("exit status 0 "),
                f"the simulator's status: {summary(out, 'Simulator')!r}")
        line = summary(out, SUMMARY_NAMES[role]) or ""
        f.check(line.startswith("exit status 137 (") and line.endswith("): killed by SIGKILL"), f"{role}: {line!r}")
        f.check(named(err).startswith(f"The {role} failed: killed by SIGKILL (see "), f"named: {named(err)!r}")
    return row


def reset_row(port, stop):
    def row(run, f, source):
        destroyed = reset(port)
        f.check(f":{port}" in destroyed, f"no connection to port {port} was reset: {destroyed!r}")
        if stop:
            # The reset is done once ss has returned: whatever the stop does next, the image client's next
            # access to the connection fails with it.
            open(run.stop_file, "w").close()
        status, out, err = run.finish(BOUND)
        f.check(status == 1, f"exit status {status}")
        connection = "image" if port == 5015 else "results"
        reason = (rf"the {connection} connection failed after \d+ (of {FRAMES} )?\w+ (were sent )?"
                  rf"\(\w+: .*(reset|Broken pipe)")
        line = summary(out, SUMMARY_NAMES[CLIENT]) or ""
        f.check(re.match(rf"exit status 1 \(.*\): {reason}", line), f"image client: {line!r}")
        f.check(re.match(rf"The {CLIENT} failed: {reason}", named(err)), f"named: {named(err)!r}")
    return row


def row_kill_simulator(run, f, source):
    os.kill(run.simulator(), signal.SIGKILL)
    status, out, err = run.finish(BOUND)
    f.check(status == 137, f"exit status {status}")
    f.check(named(err) == f"The simulator was ended by SIGKILL (exit status 137): see {run.work}/simulator.log",
            f"named: {named(err)!r}")
    line = summary(out, SUMMARY_NAMES[SOFTWARE]) or ""
    f.check(re.match(rf"exit status 1 \(.*\): the link to the simulator closed without the end of the "
                     rf"simulation after \d+ of {FRAMES} frames shown", line), f"software: {line!r}")


ROWS = {
    "sigint": row_sigint,
    "stop_software": stop_row(SOFTWARE),
    "stop_client": stop_row(CLIENT),
    "kill_software": kill_row(SOFTWARE),
    "kill_client": kill_row(CLIENT),
    "reset_images": reset_row(5015, stop=True),
    "reset_results": reset_row(5016, stop=False),
    "kill_simulator": row_kill_simulator,
}


def run_row(name, source, build):
    """One row in the current network namespace; its failures printed, its exit status returned."""
    ip = shutil.which("ip") or "/usr/sbin/ip"
    subprocess.run([ip, "link", "set", "lo", "up"], check=True, timeout=30)
    f = Failures(at_once=True)
    with tempfile.TemporaryDirectory(prefix=f"run_faults_{name}_") as work:
        run = Run(source, build, work)
        if run.wait_for_first_frame():
            ROWS[name](run, f, source)
        else:
            status, out, err = run.finish(BOUND)
            f.append(f"no frame before the run ended (exit status {status})")
        if f:
            _, out, err = run.finish(0)
            print(f"--- the script's output:\n{out[-4000:]}--- its errors:\n{err[-3000:]}")
    return f.report()


def namespace_command():
    """How to start a process in a network namespace of its own: as root, or mapped to root in a user namespace
    of its own; None when neither works here."""
    for command in (["unshare", "-n"], ["unshare", "-rn"]):
        try:
            if subprocess.run(command + ["true"], capture_output=True, timeout=30).returncode == 0:
                return command
        except OSError:
            return None
    return None


def main(argv):
    p = argparse.ArgumentParser()
    p.add_argument("source")
    p.add_argument("build")
    p.add_argument("--row", choices=sorted(ROWS))
    args = p.parse_args(argv)
    source, build = os.path.abspath(args.source), os.path.abspath(args.build)
    if args.row:
        return run_row(args.row, source, build)

    unshare = namespace_command()
    if unshare is None:
        print("SKIP: no network namespace of its own can be made here (unshare -n, unshare -rn)")
        return SKIP
    rows = {}
    head = []
    for name in ROWS:
        rows[name] = subprocess.Popen(unshare + [sys.executable, os.path.abspath(__file__), source, build,
                                                 "--row", name],
                                      stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if len(rows) == 1:
            # The first row's script brings the build up to date before the other rows start theirs.
            for line in rows[name].stdout:
                head.append(line)
                if line.startswith("Running the simulator"):
                    break
    f = Failures()
    deadline = time.monotonic() + BOUND + 30
    for name, process in rows.items():
        try:
            out, _ = process.communicate(timeout=max(1.0, deadline - time.monotonic()))
        except subprocess.TimeoutExpired:
            process.kill()
            out, _ = process.communicate()
        if name == next(iter(rows)):
            out = "".join(head) + out
        print(f"=== {name}: exit status {process.returncode}\n{out}")
        f.check(process.returncode == 0, f"row {name}")
    return f.report()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
