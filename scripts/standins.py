"""The stand-ins of the processor (the image pipeline's software) and of the image client as child processes of
a script that runs the platform on them (scripts/compare_runs.py, bench/run_bench/run_bench.py,
tests/system/client_pace.py), and the monitoring such a script may turn on."""
import json
import os
import select
import subprocess

PYTHON = "/usr/bin/python3"  # Debian's interpreter, which has python3-avro
READY_WITHIN = 30  # seconds


class StandinFailed(RuntimeError):
    pass


def _wait_listening(process, what):
    """Returns once `process` has printed its ready line, which it prints once it listens."""
    if not select.select([process.stdout], [], [], READY_WITHIN)[0]:
        raise StandinFailed(f"{what} did not listen within {READY_WITHIN} s")
    if not process.stdout.readline():
        raise StandinFailed(f"{what} ended before it listened (exit status {process.wait()})")


def start(root, work, frames, timeout, software_options=(), client_options=()):
    """Starts the stand-ins of the tree `root` in `work` for a run of `frames` frames (the image client sends
    images until the simulator closes the connection), each bounded to `timeout` seconds, with their reports in
    work/software.json and work/client.json; returns (software, client) once both listen. Their standard output
    is a pipe that carries their ready line and nothing after it."""
    software = subprocess.Popen(
        [PYTHON, os.path.join(root, "tools/pipeline_software/pipeline_software.py"), "--frames", str(frames),
         *software_options, "--report", "software.json", "--timeout", str(timeout)],
        cwd=work, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    client = subprocess.Popen(
        [PYTHON, os.path.join(root, "tools/image_client/image_client.py"), *client_options, "--report",
         "client.json", "--timeout", str(timeout)],
        cwd=work, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    try:
        _wait_listening(software, "the software stand-in")
        _wait_listening(client, "the image client stand-in")
    except BaseException:
        stop((software, client))
        raise
    return software, client


def enable_monitoring(config, plugin):
    """Turns on the monitoring record of the configuration copy in `config`, with the recording plug-in `plugin`
    logging to monitoring.log there."""
    path = os.path.join(config, "monitoring.json")
    with open(path) as file:
        monitoring = json.load(file)
    monitoring.update(enabled=True, plugin_path=plugin, plugin_argument="log=monitoring.log")
    with open(path, "w") as file:
        json.dump(monitoring, file)


def stop(processes):
    """Kills those of `processes` that are still running, and closes their pipes."""
    for process in processes:
        if process.returncode is None and process.poll() is None:
            process.kill()
            process.wait()
        process.stdout.close()
