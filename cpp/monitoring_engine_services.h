#pragma once

#include <memory>

#include "monitoring_engine/monitoring_engine.h"
#include "src/hw/src/json/headers/MonitoringEngineInfo.h"

namespace ombrix_monitoring_engine {
class error_reporter_if;
class timestamp_provider_if;
}  // namespace ombrix_monitoring_engine

// Reads the monitoring configuration and builds the monitoring engine from it, then hands the plug-in the
// configured components, memories and FIFO connections.
class monitoring_engine_services {
public:
    monitoring_engine_services(ombrix_monitoring_engine::timestamp_provider_if* timestamps,
                               ombrix_monitoring_engine::error_reporter_if* reporter);
    virtual ~monitoring_engine_services();
    monitoring_engine_services(const monitoring_engine_services&) = delete;
    monitoring_engine_services& operator=(const monitoring_engine_services&) = delete;

    // True when the configuration index holds the monitoring record.
    bool has_information() const;
    // The monitoring record; a record that cannot be read ends the process.
    MonitoringEngineInfo load_information() const;

    void start();
    void end();

    ombrix_monitoring_engine::fifo_monitor_manager_if* get_fifo_monitor_manager() const;
    ombrix_monitoring_engine::end_simulation_manager_if* get_end_simulation_manager() const;
    ombrix_monitoring_engine::bus_transaction_manager_if* get_bus_transaction_manager() const;
    ombrix_monitoring_engine::memory_access_manager_if* get_memory_access_manager() const;
    ombrix_monitoring_engine::module_communication_manager_if* get_module_communication_manager() const;
    ombrix_monitoring_engine::sw_event_monitor_manager_if* get_sw_event_monitor_manager() const;
    ombrix_monitoring_engine::cache_event_monitor_manager_if* get_cache_event_monitor_manager() const;

private:
    std::unique_ptr<ombrix_monitoring_engine::monitoring_engine> m_engine;
};
