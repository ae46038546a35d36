"""Checks the shipped schemas of the monitoring records with the reference Avro implementation: each parses,
lays its fields out in the order and with the types that the C++ readers decode, and accepts a sample record
while refusing a faulty one."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import schema_check  # noqa: E402
from schema_check import Record  # noqa: E402

COMPONENT = [("name", "string"), ("id", "int")]
MEMORY_SIZE = [("memory_id", "int"), ("size", "long")]
FIFO_CONNECTIVITY = [("value1", "int"), ("value2", "int"), ("value3", "int"), ("value4", "int"), ("value5", "int")]

# Field layouts as the readers in src/hw/src/json/headers decode them (nested records as lists).
RECORDS = {
    "MonitoringEngineInfo.avsc": Record(
        "MonitoringEngineInfo",
        [("enabled", "boolean"), ("plugin_path", "string"), ("plugin_argument", "string"),
         ("extra_text", "string"), ("component_names", ("array", COMPONENT)),
         ("memory_sizes", ("array", MEMORY_SIZE)), ("fifo_connectivities", ("array", FIFO_CONNECTIVITY))],
        good=[{"enabled": True, "plugin_path": "libplugin.so", "plugin_argument": "log=run.log", "extra_text": "",
               "component_names": [{"name": "reception0", "id": 4}],
               "memory_sizes": [{"memory_id": 300, "size": 2**32 + 5}],
               "fifo_connectivities": [{"value1": 1, "value2": -1, "value3": 3, "value4": 4, "value5": 5}]}],
        bad=[{"enabled": True, "plugin_path": "libplugin.so", "plugin_argument": "", "extra_text": "",
              "component_names": [], "memory_sizes": [{"memory_id": 2**31, "size": 1}],
              "fifo_connectivities": []}],
    ),
    "MonitoringInterconnect.avsc": Record(
        "MonitoringInterconnect",
        [("adapter_names", ("array", "string"))],
        good=[{"adapter_names": ["processor_fifo_adapter1"]}],
        bad=[{"adapter_names": [1]}],
    ),
}

if __name__ == "__main__":
    schema_check.main(RECORDS)
