#pragma once

#include <cstddef>

#include "monitoring_engine/monitor_api.h"

namespace ombrix_monitoring_engine {

class bus_transaction_manager_if;
class cache_event_monitor_manager_if;
class config_info_manager_if;
class end_simulation_manager_if;
class error_reporter_if;
class fifo_monitor_manager_if;
class memory_access_manager_if;
class module_communication_manager_if;
class plugin_manager;
class sw_event_monitor_manager_if;
class timestamp_provider_if;

// Builds each category's manager from the plug-in's event manager table: the real manager for a non-null
// entry, the null manager otherwise. Every create_* result is owned by the caller.
class monitor_manager_factory {
public:
    monitor_manager_factory(void* const* table, plugin_manager* plugin, timestamp_provider_if* timestamps,
                            error_reporter_if* reporter);

    fifo_monitor_manager_if* create_fifo_monitor_manager() const;
    end_simulation_manager_if* create_end_simulation_manager() const;
    bus_transaction_manager_if* create_bus_transaction_manager() const;
    memory_access_manager_if* create_memory_access_manager() const;
    module_communication_manager_if* create_module_communication_manager() const;
    sw_event_monitor_manager_if* create_sw_event_monitor_manager() const;
    cache_event_monitor_manager_if* create_cache_event_monitor_manager() const;
    config_info_manager_if* create_config_info_manager() const;

private:
    void* m_table[event_manager_count];
    plugin_manager* m_plugin;
    timestamp_provider_if* m_timestamps;
    error_reporter_if* m_reporter;
};

}  // namespace ombrix_monitoring_engine
