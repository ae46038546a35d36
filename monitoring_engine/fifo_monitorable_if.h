#pragma once

#include "monitoring_engine/monitor_api.h"

namespace ombrix_monitoring_engine {

// A FIFO that reports its word operations; fills the first four fields of the record.
class fifo_monitorable_if {
public:
    virtual ~fifo_monitorable_if() = default;
    virtual void get_state(monitor_api::fifo_state& state) = 0;
};

}  // namespace ombrix_monitoring_engine
