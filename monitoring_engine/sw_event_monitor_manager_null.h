#pragma once

#include "monitoring_engine/sw_event_monitor_manager_if.h"

namespace ombrix_monitoring_engine {

// Stands in when the plug-in asked for no software events: does nothing.
class sw_event_monitor_manager_null : public sw_event_monitor_manager_if {
public:
    void sw_event(sw_event_monitorable_if*) override {}
    bool is_active() const override { return false; }
    void end() override {}
};

}  // namespace ombrix_monitoring_engine
