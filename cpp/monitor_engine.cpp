#include "cpp/monitor_engine.h"

#include <cinttypes>
#include <cstdio>

#include "cpp/OmbrixDisplayImpl.h"
#include "cpp/monitoring_engine_services.h"
#include "cpp/run_stop.h"

monitor_engine::monitor_engine(const sc_core::sc_module_name& name)
    : sc_core::sc_module(name), m_services(new monitoring_engine_services(this, this)) {}

monitor_engine::~monitor_engine() = default;

ombrix_monitoring_engine::fifo_monitor_manager_if* monitor_engine::get_fifo_monitor_manager() const {
    return m_services->get_fifo_monitor_manager();
}

ombrix_monitoring_engine::bus_transaction_manager_if* monitor_engine::get_bus_transaction_manager() const {
    return m_services->get_bus_transaction_manager();
}

ombrix_monitoring_engine::memory_access_manager_if* monitor_engine::get_memory_access_manager() const {
    return m_services->get_memory_access_manager();
}

ombrix_monitoring_engine::module_communication_manager_if* monitor_engine::get_module_communication_manager()
    const {
    return m_services->get_module_communication_manager();
}

ombrix_monitoring_engine::sw_event_monitor_manager_if* monitor_engine::get_sw_event_monitor_manager() const {
    return m_services->get_sw_event_monitor_manager();
}

ombrix_monitoring_engine::cache_event_monitor_manager_if* monitor_engine::get_cache_event_monitor_manager()
    const {
    return m_services->get_cache_event_monitor_manager();
}

void monitor_engine::start_simulation() { m_services->start(); }

int64_t monitor_engine::get_timestamp() { return static_cast<int64_t>(sc_core::sc_time_stamp().value()); }

void monitor_engine::notify_critical_error() {
    OmbrixPrintError("cpp/monitor_engine", 32, "Monitor Engine",
                     "Critical error has been reported: the simulation will end\n");
    stop_run(stop_cause::failure);
}

void monitor_engine::end_of_simulation() {
    // Binary mode: the file holds the number and nothing else, on every platform.
    FILE* file = fopen("end_of_simulation", "wb");
    if (file != nullptr) {
        fprintf(file, "%" PRIu64, static_cast<uint64_t>(get_timestamp()));
        fclose(file);
    }
    m_services->get_end_simulation_manager()->notify();
    m_services->end();
}
