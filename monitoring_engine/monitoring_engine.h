#pragma once

#include <memory>
#include <string>

#include "monitoring_engine/bus_transaction_manager_if.h"
#include "monitoring_engine/cache_event_monitor_manager_if.h"
#include "monitoring_engine/config_info_manager_if.h"
#include "monitoring_engine/end_simulation_manager_if.h"
#include "monitoring_engine/fifo_monitor_manager_if.h"
#include "monitoring_engine/memory_access_manager_if.h"
#include "monitoring_engine/module_communication_manager_if.h"
#include "monitoring_engine/monitor_api.h"
#include "monitoring_engine/plugin_manager.h"
#include "monitoring_engine/sw_event_monitor_manager_if.h"

namespace ombrix_monitoring_engine {

class error_reporter_if;
class timestamp_provider_if;

// Opens the monitoring plug-in, creates its context and keeps one manager per event category: the real one
// when the plug-in asked for the category, the null one otherwise. Never fails: every plug-in problem ends in
// null managers. The manager getters never return null once construction is over.
class monitoring_engine {
public:
    monitoring_engine(const std::string& plugin_argument, const std::string& plugin_path,
                      timestamp_provider_if* timestamps, error_reporter_if* reporter);
    ~monitoring_engine();
    monitoring_engine(const monitoring_engine&) = delete;
    monitoring_engine& operator=(const monitoring_engine&) = delete;

    void start();
    // End of run: the open module communications and software events, then exec_end.
    void end();

    fifo_monitor_manager_if* get_fifo_monitor_manager() const { return m_fifo.get(); }
    end_simulation_manager_if* get_end_simulation_manager() const { return m_end_simulation.get(); }
    bus_transaction_manager_if* get_bus_transaction_manager() const { return m_bus.get(); }
    memory_access_manager_if* get_memory_access_manager() const { return m_memory.get(); }
    module_communication_manager_if* get_module_communication_manager() const {
        return m_module_communication.get();
    }
    sw_event_monitor_manager_if* get_sw_event_monitor_manager() const { return m_sw_event.get(); }
    cache_event_monitor_manager_if* get_cache_event_monitor_manager() const { return m_cache.get(); }
    config_info_manager_if* get_config_info_manager() const { return m_config.get(); }
    void* get_context_handle() const { return m_context; }
    plugin_manager* get_plugin_manager() const { return m_plugin.get(); }

    void create_client_context(const std::string& argument);
    void load_symbols();
    void create_monitor_managers();

private:
    void* m_context;
    exec_create_context_t m_create_context;
    exec_start_t m_start;
    exec_get_event_managers_t m_get_event_managers;
    exec_end_t m_end;
    exec_destroy_context_t m_destroy_context;
    std::unique_ptr<plugin_manager> m_plugin;
    std::unique_ptr<fifo_monitor_manager_if> m_fifo;
    std::unique_ptr<end_simulation_manager_if> m_end_simulation;
    std::unique_ptr<bus_transaction_manager_if> m_bus;
    std::unique_ptr<memory_access_manager_if> m_memory;
    std::unique_ptr<module_communication_manager_if> m_module_communication;
    std::unique_ptr<sw_event_monitor_manager_if> m_sw_event;
    std::unique_ptr<cache_event_monitor_manager_if> m_cache;
    std::unique_ptr<config_info_manager_if> m_config;
    timestamp_provider_if* m_timestamps;
    error_reporter_if* m_reporter;
    // The text handed to exec_create_context; the plug-in may keep the pointer, so it lives as long as the
    // plug-in does (the caller's configuration record does not).
    std::string m_plugin_argument;
};

}  // namespace ombrix_monitoring_engine
