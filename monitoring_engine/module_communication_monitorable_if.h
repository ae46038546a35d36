#pragma once

#include <cstdint>

#include "monitoring_engine/monitor_api.h"

namespace ombrix_monitoring_engine {

// A module's communication monitor, holding the communication being reported.
class module_communication_monitorable_if {
public:
    virtual ~module_communication_monitorable_if() = default;
    virtual void get_communication_state(monitor_api::module_communication_state& state) = 0;
    virtual uint32_t get_source_id() = 0;
    // ORs the end-status bit of the communication into `state.flags`.
    virtual void update_communication_state(monitor_api::module_communication_state& state) = 0;
};

}  // namespace ombrix_monitoring_engine
