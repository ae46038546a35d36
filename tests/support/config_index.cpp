/*
 * Collects index entries by map name in m_maps and turns them into JSON text, files on disk or the
 * in-process configFileInfo. One table of names and member pointers drives the name check in add,
 * the field order of the JSON and the assignments of install, so the three agree. Entries are
 * gathered first through add or add_address_range. The output methods read whatever is there at
 * the time of the call and leave it unchanged, so one index can be both written and installed.
 */
#include "tests/support/config_index.h"

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <vector>

#include "src/hw/src/json/headers/ConfigFileUtils.h"
#include "tests/support/empty_index.h"
#include "tests/support/temp_dir.h"

namespace test_support {

namespace {

// The index's maps in field order, with where each lives in ConfigFileInfo.
const std::vector<std::pair<const char*, std::map<std::string, ConfigFile> ConfigFileInfo::*>>& index_maps() {
    // The member pointers let install reach the field that belongs to a name add has accepted. A
    // map new to ConfigFileInfo needs a row here at the matching position, or add rejects its name
    // and json leaves it out.
    static const std::vector<std::pair<const char*, std::map<std::string, ConfigFile> ConfigFileInfo::*>>
        maps = {
            {"cores", &ConfigFileInfo::cores},
            {"compiled_cores", &ConfigFileInfo::compiled_cores},
            {"msa_fifos", &ConfigFileInfo::msa_fifos},
            {"processor_fifo_adapters", &ConfigFileInfo::processor_fifo_adapters},
            {"reserved_map_5", &ConfigFileInfo::reserved_map_5},
            {"processor_fifos", &ConfigFileInfo::processor_fifos},
            {"modules", &ConfigFileInfo::modules},
            {"address_ranges", &ConfigFileInfo::address_ranges},
            {"processor_memories", &ConfigFileInfo::processor_memories},
            {"reserved_map_10", &ConfigFileInfo::reserved_map_10},
            {"processor_debugging", &ConfigFileInfo::processor_debugging},
            {"cpu_caches", &ConfigFileInfo::cpu_caches},
            {"reserved_map_13", &ConfigFileInfo::reserved_map_13},
            {"reserved_map_14", &ConfigFileInfo::reserved_map_14},
            {"reserved_map_15", &ConfigFileInfo::reserved_map_15},
            {"reset_managers", &ConfigFileInfo::reset_managers},
            {"monitoring_engines", &ConfigFileInfo::monitoring_engines},
            {"reserved_map_18", &ConfigFileInfo::reserved_map_18},
            {"interconnect_monitoring", &ConfigFileInfo::interconnect_monitoring},
            {"reserved_map_20", &ConfigFileInfo::reserved_map_20},
            {"reserved_map_21", &ConfigFileInfo::reserved_map_21},
            {"reserved_map_22", &ConfigFileInfo::reserved_map_22},
        };
    return maps;
}

}  // namespace

std::string source_path(const std::string& relative) {
    return std::string(OMBRIX_SOURCE_DIR) + "/" + relative;
}

std::string schema_path(const std::string& name) { return source_path("config/schemas/" + name); }

ConfigIndex& ConfigIndex::add(const std::string& map, const std::string& key, const std::string& file,
                              const std::string& schema) {
    bool known = false;
    // The name is compared as text, and case matters. The check comes before the insertion, so a
    // misspelled name leaves m_maps unchanged instead of storing entries that json and install
    // would pass over.
    for (const auto& m : index_maps()) known = known || map == m.first;
    if (!known) throw std::invalid_argument("no index map named " + map);
    // A second add with the same map and key replaces the file and schema of the first.
    m_maps[map][key] = {file, schema};
    return *this;
}

ConfigIndex& ConfigIndex::add_address_range(const TempDir& dir, const std::string& key, int64_t base,
                                            int64_t high) {
    const std::string file = dir.file(key + ".json");
    // The bounds are written in decimal, as JSON has no hexadecimal numbers: a base of 0x1000
    // becomes 4096.
    write_file(file, "{\"base_address\": " + std::to_string(base) +
                         ", \"high_address\": " + std::to_string(high) + "}");
    return add("address_ranges", key, file, schema_path("AddressRangeInfo.avsc"));
}

std::string ConfigIndex::json() const {
    // ordered_json keeps the field order the index schema requires.
    nlohmann::ordered_json index;
    index["label"] = "test index";
    for (const auto& m : index_maps()) {
        // Starting from an explicit object makes a map without entries come out as {}; a
        // default-constructed value would come out as null.
        nlohmann::ordered_json entries = nlohmann::ordered_json::object();
        const auto found = m_maps.find(m.first);
        if (found != m_maps.end()) {
            for (const auto& entry : found->second) {
                // A braced list of pairs that each start with a string becomes a JSON object. Keys
                // within a map come out sorted, because m_maps holds them in a std::map.
                entries[entry.first] = {{"file", entry.second.first}, {"schema", entry.second.second}};
            }
        }
        index[m.first] = entries;
    }
    return index.dump(2) + "\n";
}

void ConfigIndex::write(const std::string& dir) const { write_index_files(dir, json()); }

void ConfigIndex::install() const {
    ConfigFileInfo info;
    info.label = "test index";
    for (const auto& m : index_maps()) {
        const auto found = m_maps.find(m.first);
        if (found == m_maps.end()) continue;
        for (const auto& entry : found->second) {
            (info.*(m.second))[entry.first] = ConfigFile{entry.second.first, entry.second.second};
        }
    }
    // The whole global is replaced at once, so no entry of an earlier install mixes with these.
    // The former contents are not kept.
    configFileInfo = std::move(info);
}

}  // namespace test_support
