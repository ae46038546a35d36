#pragma once

#include "monitoring_engine/monitor_api.h"

namespace ombrix_monitoring_engine {

// The software event being reported.
class sw_event_monitorable_if {
public:
    virtual ~sw_event_monitorable_if() = default;
    virtual void get_sw_event_state(monitor_api::sw_event_state& state) = 0;
};

}  // namespace ombrix_monitoring_engine
