#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/config_index.h"
#include "tests/support/temp_dir.h"

namespace fifo_test {

// One FIFO word operation as the recording monitoring plug-in logged it.
struct FifoEvent {
    bool put;  // exec_fifo_put_event, else exec_fifo_get_event
    uint64_t fifo_id;
    uint64_t used;
    uint64_t duration;    // ps
    uint64_t start_time;  // ps
    uint64_t access;      // 0 put, 1 get
    uint64_t time;        // ps

    bool operator==(const FifoEvent& o) const {
        return put == o.put && fifo_id == o.fifo_id && used == o.used && duration == o.duration &&
               start_time == o.start_time && access == o.access && time == o.time;
    }
};

std::ostream& operator<<(std::ostream& os, const FifoEvent& e);

// A put or get event with its times in nanoseconds.
FifoEvent put_event(uint64_t fifo_id, uint64_t used, double start_ns, double time_ns, double duration_ns = 0);
FifoEvent get_event(uint64_t fifo_id, uint64_t used, double start_ns, double time_ns, double duration_ns = 0);

// A run in a fresh working directory (the monitor engine writes end_of_simulation there) whose monitoring
// record loads the recording plug-in, logging to plugin.log. Add the component entries to `index`, then
// install() before building the modules.
class MonitoredRun {
public:
    MonitoredRun();
    ~MonitoredRun();

    test_support::TempDir dir;
    test_support::ConfigIndex index;

    // Writes `content` as `name` in the directory and lists it under `key` in `map` with the shipped schema.
    void add_record(const std::string& map, const std::string& key, const std::string& name,
                    const std::string& content, const std::string& schema);
    void install() const;

    // The FIFO events logged so far, in order.
    std::vector<FifoEvent> fifo_events() const;

private:
    std::string m_previous_dir;
};

}  // namespace fifo_test
