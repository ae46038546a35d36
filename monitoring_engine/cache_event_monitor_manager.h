/*
 * Declares the cache event manager that forwards to the plug-in, with the time source and entry
 * point it needs for that.
 */
#pragma once

#include "monitoring_engine/cache_event_monitor_manager_if.h"
#include "monitoring_engine/monitor_api.h"

namespace ombrix_monitoring_engine {

class plugin_manager;
class timestamp_provider_if;

class cache_event_monitor_manager : public cache_event_monitor_manager_if {
public:
    cache_event_monitor_manager(plugin_manager* plugin, void* entry, timestamp_provider_if* timestamps);

    void cache_event(monitor_api::cache_event_data data) override;

private:
    void* m_entry;
    timestamp_provider_if* m_timestamps;
    // Looked up once at construction; when null, events are dropped.
    exec_cache_event_t m_exec_cache_event;
};

}  // namespace ombrix_monitoring_engine
