#pragma once

#include <cstdint>
#include <map>
#include <utility>

#include "monitoring_engine/monitor_api.h"
#include "monitoring_engine/sw_event_monitor_manager_if.h"

namespace ombrix_monitoring_engine {

class error_reporter_if;
class plugin_manager;
class timestamp_provider_if;

// Keeps one record per (processor, core): closed (completed 1) until a start event opens it, closed again by
// the stop event.
class sw_event_monitor_manager : public sw_event_monitor_manager_if {
public:
    sw_event_monitor_manager(plugin_manager* plugin, void* entry, timestamp_provider_if* timestamps,
                             error_reporter_if* reporter);

    void sw_event(sw_event_monitorable_if* monitor) override;
    bool is_active() const override { return true; }
    void end() override;

private:
    // Processor first, then core.
    typedef std::pair<uint32_t, uint32_t> key_type;

    sw_event_internal_data_type& entry_of(const key_type& key);
    void report_error(const char* reason);

    monitor_api::sw_event_state m_state;
    std::map<key_type, sw_event_internal_data_type> m_events;
    timestamp_provider_if* m_timestamps;
    error_reporter_if* m_reporter;
    void* m_entry;
    exec_sw_event_t m_exec_sw_event;
};

}  // namespace ombrix_monitoring_engine
