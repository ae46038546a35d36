/*
 * Parses the recording plug-in's text log into PluginCall values, one for each non-empty line, and
 * builds the strings that configure the plug-in. entry_names and calls_of work on the parsed list
 * and copy out what they select, in log order.
 */
#include "tests/support/plugin_log.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace test_support {

const std::string& PluginCall::text(const std::string& key) const {
    auto found = fields.find(key);
    if (found == fields.end()) throw std::runtime_error("no field " + key + " in: " + line);
    return found->second;
}

// Base 0 lets the prefix decide: 0x10 gives 16, 10 gives 10, and a leading zero means octal, so
// 010 gives 8. Text that does not start with a number makes stoull throw.
uint64_t PluginCall::number(const std::string& key) const { return std::stoull(text(key), nullptr, 0); }

namespace {

// For example, the line: open path="a b" n=3 gives the entry open and the fields path (a b) and n
// (3).
PluginCall parse_line(const std::string& line) {
    PluginCall call;
    call.line = line;
    // Without a space, at is npos: the whole line becomes the entry and the loop is skipped.
    size_t at = line.find(' ');
    call.entry = line.substr(0, at);
    while (at != std::string::npos && at < line.size()) {
        while (at < line.size() && line[at] == ' ') ++at;
        if (at >= line.size()) break;
        // The key runs up to the next equals sign, so a bare word joins the key after it: x y=1
        // gives the key "x y". With no equals sign left, parsing stops and the fields found so far
        // stay.
        const size_t equals = line.find('=', at);
        if (equals == std::string::npos) break;
        const std::string key = line.substr(at, equals - at);
        size_t value_end;
        std::string value;
        if (equals + 1 < line.size() && line[equals + 1] == '"') {
            value_end = line.find('"', equals + 2);
            // An unclosed quote takes the rest of the line. The increment below then puts
            // value_end one past the size, which the loop condition catches.
            if (value_end == std::string::npos) value_end = line.size();
            value = line.substr(equals + 2, value_end - equals - 2);
            ++value_end;
        } else {
            value_end = line.find(' ', equals + 1);
            if (value_end == std::string::npos) value_end = line.size();
            value = line.substr(equals + 1, value_end - equals - 1);
        }
        call.fields[key] = value;
        at = value_end;
    }
    return call;
}

}  // namespace

std::vector<PluginCall> read_plugin_log(const std::string& path) {
    std::vector<PluginCall> calls;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty()) calls.push_back(parse_line(line));
    }
    return calls;
}

std::vector<std::string> entry_names(const std::vector<PluginCall>& calls) {
    std::vector<std::string> names;
    for (const PluginCall& call : calls) names.push_back(call.entry);
    return names;
}

std::vector<PluginCall> calls_of(const std::vector<PluginCall>& calls, const std::string& entry) {
    std::vector<PluginCall> selected;
    for (const PluginCall& call : calls) {
        if (call.entry == entry) selected.push_back(call);
    }
    return selected;
}

std::string recording_plugin_argument(const std::string& log_path, unsigned mask, bool null_context) {
    char text[32];
    // The mask goes out as bare hexadecimal without 0x, so the default 0xFF is passed as ff.
    snprintf(text, sizeof text, "%x", mask);
    return "log=" + log_path + " mask=" + text + " nullctx=" + (null_context ? "1" : "0");
}

std::string monitoring_record(const std::string& plugin_path, const std::string& argument) {
    // Both strings are pasted in without JSON escaping, so they must not contain quotes or
    // backslashes.
    return R"({"enabled": true, "plugin_path": ")" + plugin_path + R"(", "plugin_argument": ")" + argument +
           R"(", "extra_text": "", "component_names": [], "memory_sizes": [], "fifo_connectivities": []})";
}

}  // namespace test_support
