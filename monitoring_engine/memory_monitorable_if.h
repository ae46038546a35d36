#pragma once

#include "monitoring_engine/monitor_api.h"

namespace ombrix_monitoring_engine {

// A memory that reports its accesses (none in this platform).
class memory_monitorable_if {
public:
    virtual ~memory_monitorable_if() = default;
    // Fills the whole record; `time` with an offset to the current time.
    virtual void get_access_data(monitor_api::memory_access_data& data) = 0;
};

}  // namespace ombrix_monitoring_engine
