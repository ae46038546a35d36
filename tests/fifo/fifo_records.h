#pragma once

#include <string>
#include <vector>

// JSON texts of the FIFO components' configuration records, as the shipped schemas lay them out.
namespace fifo_records {

// Trigger symbols of the shipped schemas (index 0 edge, 1 level).
extern const char* const kEdge;
extern const char* const kLevel;

// A ClockPeriod in nanoseconds.
std::string clock_ns(double value);

std::string msa_fifo(const std::string& trigger, const std::string& read_clock,
                     const std::string& write_clock, int latency);
std::string processor_fifo(const std::string& read_trigger, const std::string& write_trigger,
                           const std::string& read_clock, const std::string& write_clock, int latency);
// A ProcessorFifoAdapter record with one FIFO window per entry of `windows`.
std::string fifo_adapter(const std::vector<int>& windows);

}  // namespace fifo_records
