/*
 * Assembles configuration records as JSON text by plain concatenation. The strings from clock_ns
 * are pasted unquoted into the larger records as nested objects, while trigger names are put in
 * quotes. Nothing is escaped, so arguments must not contain quotes or backslashes.
 */
#include "tests/fifo/fifo_records.h"

#include <sstream>

namespace fifo_records {

const char* const kEdge = "EDGE_TRIGGER";
const char* const kLevel = "LEVEL_TRIGGER";

std::string clock_ns(double value) {
    std::ostringstream text;
    // 17 significant digits carry a double without loss, and showpoint keeps the decimal point on
    // whole numbers: 10 becomes 10.000000000000000.
    text.precision(17);
    text << "{\"value\": " << std::showpoint << value << ", \"unit\": \"NS\"}";
    return text.str();
}

std::string msa_fifo(const std::string& trigger, const std::string& read_clock,
                     const std::string& write_clock, int latency) {
    return "{\"trigger_type\": \"" + trigger + "\", \"read_clock\": " + read_clock +
           ", \"write_clock\": " + write_clock + ", \"latency\": " + std::to_string(latency) + "}";
}

std::string processor_fifo(const std::string& read_trigger, const std::string& write_trigger,
                           const std::string& read_clock, const std::string& write_clock, int latency) {
    return "{\"read_trigger_type\": \"" + read_trigger + "\", \"write_trigger_type\": \"" + write_trigger +
           "\", \"read_clock\": " + read_clock + ", \"write_clock\": " + write_clock +
           ", \"latency\": " + std::to_string(latency) + "}";
}

// Windows {3, 5} give second_id 20 and 21; an empty list gives an empty array.
std::string fifo_adapter(const std::vector<int>& windows) {
    std::string text = "{\"fifos\": [";
    for (size_t i = 0; i < windows.size(); ++i) {
        if (i != 0) text += ", ";
        text += "{\"fifo_index\": " + std::to_string(windows[i]) +
                ", \"first_is_source\": true, \"first_id\": 10, \"second_id\": " + std::to_string(20 + i) +
                "}";
    }
    return text + "]}";
}

}  // namespace fifo_records
