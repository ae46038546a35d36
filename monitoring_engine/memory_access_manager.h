#pragma once

#include "monitoring_engine/memory_access_manager_if.h"
#include "monitoring_engine/monitor_api.h"

namespace ombrix_monitoring_engine {

class plugin_manager;
class timestamp_provider_if;

class memory_access_manager : public memory_access_manager_if {
public:
    memory_access_manager(plugin_manager* plugin, void* entry, timestamp_provider_if* timestamps);

    void memory_access(memory_monitorable_if* memory) override;

private:
    // One record for every call: the plug-in always sees the same address.
    monitor_api::memory_access_data m_data;
    void* m_entry;
    timestamp_provider_if* m_timestamps;
    exec_memory_access_t m_exec_memory_access;
};

}  // namespace ombrix_monitoring_engine
