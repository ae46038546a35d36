"""`cmake --install` of the build tree into a fresh prefix: the simulator lands in BIN_DIR (bin), the sample
monitoring plug-in and its variants in PLUGIN_DIR (lib/platform_simulator), the shipped configuration and the
stand-ins in DATA_DIR (share/platform_simulator), each relative to the prefix. Every configuration file is the
shipped one byte for byte, but the monitoring record, which names the installed plug-in by its absolute path
instead of the build tree's. Then the installed simulator runs a copy of the installed configuration with the
installed stand-ins and the monitoring record enabled as installed (tests/system/pipeline_run.py checks the
run).

Usage: installed_run.py CMAKE BUILD_DIR CONFIG_DIR BIN_DIR PLUGIN_DIR DATA_DIR
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

import pipeline_run
from failures import Failures

PLUGINS = ["libombrix_recording_plugin.so", "libombrix_recording_plugin_create_only.so",
           "libombrix_recording_plugin_no_fifo_get.so", "libombrix_recording_plugin_empty.so"]
STAND_INS = ["tools/pipeline_software/pipeline_software.py", "tools/image_client/image_client.py",
             "tools/processor_peer/processor_peer.py", "tools/processor_peer/parvex_peer/wire.py",
             "tools/processor_peer/examples/first_steps.json"]


def shipped_files(config):
    for top, _, names in os.walk(config):
        for name in names:
            if name.endswith((".json", ".avsc")):
                yield os.path.relpath(os.path.join(top, name), config)


def main(cmake, build, config, bin_dir, plugin_dir, data_dir):
    prefix = tempfile.mkdtemp(prefix="installed_run_")
    failures = Failures()
    check = failures.check

    try:
        install = subprocess.run([cmake, "--install", build, "--prefix", prefix], capture_output=True,
                                 text=True, timeout=120)
        check(install.returncode == 0, f"cmake --install: exit status {install.returncode}: {install.stderr}")
        simulator = os.path.join(prefix, bin_dir, "platform_simulator")
        check(os.access(simulator, os.X_OK), f"{bin_dir}/platform_simulator")
        plugins = os.path.join(prefix, plugin_dir)
        for plugin in PLUGINS:
            check(os.path.isfile(os.path.join(plugins, plugin)), f"{plugin_dir}/{plugin}")
        data = os.path.join(prefix, data_dir)
        for stand_in in STAND_INS:
            check(os.path.isfile(os.path.join(data, stand_in)), f"{data_dir}/{stand_in}")

        installed_config = os.path.join(data, "config")
        for name in shipped_files(config):
            path = os.path.join(installed_config, name)
            if not os.path.isfile(path):
                check(False, f"config/{name} not installed")
                continue
            with open(os.path.join(config, name), "rb") as file:
                shipped = file.read()
            with open(path, "rb") as file:
                installed = file.read()
            if name != "monitoring.json":
                check(installed == shipped, f"config/{name} differs from the shipped one")
                continue
            record, shipped_record = json.loads(installed), json.loads(shipped)
            named = record.pop("plugin_path")
            check(named == os.path.join(plugins, PLUGINS[0]), f"installed monitoring record names {named}")
            shipped_record.pop("plugin_path")
            check(record == shipped_record, "installed monitoring record differs beyond its plug-in path")
        check(sorted(shipped_files(installed_config)) == sorted(shipped_files(config)),
              "installed configuration holds other files than the shipped one")

        if not failures:
            status = pipeline_run.main([simulator, installed_config,
                                        os.path.join(data, "tools/pipeline_software/pipeline_software.py"),
                                        os.path.join(data, "tools/image_client/image_client.py"),
                                        "--monitoring-as-shipped", "--frames", "2"])
            check(status == 0, "the installed simulator's run")
    finally:
        shutil.rmtree(prefix, ignore_errors=True)
    return failures.report()


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:7]))
