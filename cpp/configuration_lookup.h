#pragma once

#include <map>
#include <string>

#include "src/hw/src/json/headers/ConfigFileUtils.h"

// One map of the configuration index: instance key -> where its record and schema are.
using configuration_map = std::map<std::string, ConfigFile>;

// True when `map` holds `key` (an exact, case-sensitive match of the whole key).
bool has_configuration(const configuration_map& map, const std::string& key);

// The record of type T named by the entry of `key`, read against its schema. Ask only after
// has_configuration: an absent key throws std::out_of_range. A record that cannot be read ends the process.
template <typename T>
T load_configuration(const configuration_map& map, const std::string& key) {
    const ConfigFile& entry = map.at(key);
    return loadFromJsonFile<T>(entry.file, entry.schema);
}

// A component built without its record: the error report `text` at `source`:`line` in the name of
// `component`, then the end of the run as soon as it starts (a stop requested while the platform is built
// would make sc_start fail).
void stop_for_missing_configuration(const char* source, int line, const char* component, const char* text);
