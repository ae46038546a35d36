/*
 * Interface through which cache events are reported.
 */
#pragma once

#include "monitoring_engine/monitor_api.h"

namespace ombrix_monitoring_engine {

// Cache events (table slot 6).
class cache_event_monitor_manager_if {
public:
    virtual ~cache_event_monitor_manager_if() = default;
    // Takes the record by value, so an implementation can set its time without touching the
    // caller's.
    virtual void cache_event(monitor_api::cache_event_data data) = 0;
};

}  // namespace ombrix_monitoring_engine
