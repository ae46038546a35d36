#include "tests/support/empty_index.h"

#include <stdexcept>

#include "tests/support/temp_dir.h"

namespace test_support {

namespace {

const char* const kMaps[] = {"cores",
                             "compiled_cores",
                             "msa_fifos",
                             "processor_fifo_adapters",
                             "reserved_map_5",
                             "processor_fifos",
                             "modules",
                             "address_ranges",
                             "processor_memories",
                             "reserved_map_10",
                             "processor_debugging",
                             "cpu_caches",
                             "reserved_map_13",
                             "reserved_map_14",
                             "reserved_map_15",
                             "reset_managers",
                             "monitoring_engines",
                             "reserved_map_18",
                             "interconnect_monitoring",
                             "reserved_map_20",
                             "reserved_map_21",
                             "reserved_map_22"};

}  // namespace

std::string empty_index_json() { return index_json_with({}); }

std::string index_json_with(const std::map<std::string, std::string>& entries) {
    size_t used = 0;
    std::string index = "{\n  \"label\": \"empty index\"";
    for (const char* map : kMaps) {
        const auto found = entries.find(map);
        const std::string content = found == entries.end() ? "" : found->second;
        if (found != entries.end()) ++used;
        index += std::string(",\n  \"") + map + "\": {" + content + "}";
    }
    if (used != entries.size()) throw std::invalid_argument("an entry names no map of the index");
    return index + "\n}\n";
}

void write_index_files(const std::string& dir, const std::string& index_json) {
    write_file(dir + "/configfiles.json", index_json);
    write_file(dir + "/configfiles.avsc",
               read_file(std::string(OMBRIX_SOURCE_DIR) + "/config/configfiles.avsc"));
}

}  // namespace test_support
