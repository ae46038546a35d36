#pragma once

#include <cstdint>

#include "monitoring_engine/monitor_api.h"

namespace ombrix_monitoring_engine {

// An interconnect's monitor, holding the current transaction.
class bus_monitorable_if {
public:
    virtual ~bus_monitorable_if() = default;
    // Fills the fields before request_time.
    virtual void get_data(monitor_api::bus_transaction_data& data) = 0;
    // Source id of the current transaction as the interconnect gave it.
    virtual uint32_t get_source_id() = 0;
    // Delay in picoseconds annotated at the current phase.
    virtual uint64_t get_time_offset() = 0;
};

}  // namespace ombrix_monitoring_engine
