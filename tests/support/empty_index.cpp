/*
 * Builds the JSON text of an index with a label and 22 empty maps by plain concatenation. The
 * label has no comma after it and each map brings its own leading comma and newline, so the last
 * map needs no special case.
 */
#include "tests/support/empty_index.h"

namespace test_support {

std::string empty_index_json() {
    std::string index = "{\n  \"label\": \"empty index\"";
    // These names repeat the table in config_index.cpp, in the same order; a change to one belongs
    // in the other.
    for (const char* map : {"cores",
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
                            "reserved_map_22"}) {
        index += std::string(",\n  \"") + map + "\": {}";
    }
    return index + "\n}\n";
}

}  // namespace test_support
