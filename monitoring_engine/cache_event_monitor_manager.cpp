/*
 * Stamps each cache event with the current time and passes it straight on to the plug-in, keeping
 * no record between calls.
 */
#include "monitoring_engine/cache_event_monitor_manager.h"

#include "monitoring_engine/plugin_manager.h"
#include "monitoring_engine/timestamp_provider_if.h"

namespace ombrix_monitoring_engine {

cache_event_monitor_manager::cache_event_monitor_manager(plugin_manager* plugin, void* entry,
                                                         timestamp_provider_if* timestamps)
    : m_entry(entry),
      m_timestamps(timestamps),
      m_exec_cache_event(plugin->get_entry_point<exec_cache_event_t>("exec_cache_event")) {}

void cache_event_monitor_manager::cache_event(monitor_api::cache_event_data data) {
    // Replaces any time the reporter set. The parameter is this call's own copy, so the pointer
    // passed below is valid only until the call returns.
    data.time = static_cast<uint64_t>(m_timestamps->get_timestamp());
    if (m_exec_cache_event != nullptr) m_exec_cache_event(m_entry, &data);
}

}  // namespace ombrix_monitoring_engine
