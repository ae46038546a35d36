#pragma once

#include "monitoring_engine/cache_event_monitor_manager_if.h"

namespace ombrix_monitoring_engine {

// Stands in when the plug-in asked for no cache events: does nothing.
class cache_event_monitor_manager_null : public cache_event_monitor_manager_if {
public:
    void cache_event(monitor_api::cache_event_data) override {}
};

}  // namespace ombrix_monitoring_engine
