#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace test_support {

// One line of the recording monitoring plug-in's log (tools/recording_plugin): the entry point and its
// key=value fields (quoted values without their quotes).
struct PluginCall {
    std::string entry;
    std::map<std::string, std::string> fields;
    std::string line;

    bool has(const std::string& key) const { return fields.count(key) != 0; }
    // The field's text; throws when absent.
    const std::string& text(const std::string& key) const;
    // The field as an unsigned number (decimal, or hexadecimal with 0x); throws when absent.
    uint64_t number(const std::string& key) const;
};

// The calls logged in `path`, in order; empty when the file does not exist.
std::vector<PluginCall> read_plugin_log(const std::string& path);

// The entry point names of `calls`, in order.
std::vector<std::string> entry_names(const std::vector<PluginCall>& calls);

// The calls of one entry point, in order.
std::vector<PluginCall> calls_of(const std::vector<PluginCall>& calls, const std::string& entry);

// The plug-in argument that makes the recording plug-in log to `log_path` and fill the slots of `mask`.
std::string recording_plugin_argument(const std::string& log_path, unsigned mask = 0xFF,
                                      bool null_context = false);

// The text of a MonitoringEngineInfo record that enables monitoring with the plug-in at `plugin_path`
// (OMBRIX_RECORDING_PLUGIN, say), handed `argument`; no extra text, its lists empty.
std::string monitoring_record(const std::string& plugin_path, const std::string& argument);

}  // namespace test_support
