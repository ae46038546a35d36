#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>

namespace test_support {

class TempDir;

// Path of `relative` in the source tree (for example "config/schemas/AddressRangeInfo.avsc").
std::string source_path(const std::string& relative);
// Path of a shipped schema: source_path("config/schemas/" + name).
std::string schema_path(const std::string& name);

// A configuration index with selected entries, to hand to code that reads configFileInfo.
//   ConfigIndex index;
//   index.add("address_ranges", "pic0_range", dir.file("pic0_range.json"),
//   schema_path("AddressRangeInfo.avsc")); index.install();                 // in-process: replaces
//   configFileInfo index.write(dir.path());         // or as configfiles.json + configfiles.avsc for a child
//   process
// `map` is the name of one of the 22 maps of the index (as in ConfigFileInfo); any other name throws.
class ConfigIndex {
public:
    ConfigIndex& add(const std::string& map, const std::string& key, const std::string& file,
                     const std::string& schema);
    // Writes the AddressRangeInfo record [base, high] as `key`.json in `dir` and adds it under
    // address_ranges.
    ConfigIndex& add_address_range(const TempDir& dir, const std::string& key, int64_t base, int64_t high);

    // The index as the text of a configfiles.json: every map present, empty ones included.
    std::string json() const;
    // Writes configfiles.json and a copy of the shipped configfiles.avsc into `dir`.
    void write(const std::string& dir) const;
    // Replaces the global configFileInfo with these entries (no file is read).
    void install() const;

private:
    std::map<std::string, std::map<std::string, std::pair<std::string, std::string>>> m_maps;
};

}  // namespace test_support
