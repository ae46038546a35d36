#pragma once

#include "monitoring_engine/fifo_monitor_manager_if.h"
#include "monitoring_engine/monitor_api.h"

namespace ombrix_monitoring_engine {

class plugin_manager;
class timestamp_provider_if;

class fifo_monitor_manager : public fifo_monitor_manager_if {
public:
    fifo_monitor_manager(plugin_manager* plugin, void* entry, timestamp_provider_if* timestamps);

    void put(fifo_monitorable_if* fifo) override;
    void get(fifo_monitorable_if* fifo) override;

private:
    void* m_entry;
    timestamp_provider_if* m_timestamps;
    // One record for every call: the plug-in always sees the same address.
    monitor_api::fifo_state m_state;
    exec_fifo_event_t m_exec_fifo_put_event;
    exec_fifo_event_t m_exec_fifo_get_event;
};

}  // namespace ombrix_monitoring_engine
