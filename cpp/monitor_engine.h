#pragma once

#include <cstdint>
#include <memory>
#include <systemc>

#include "monitoring_engine/bus_transaction_manager_if.h"
#include "monitoring_engine/cache_event_monitor_manager_if.h"
#include "monitoring_engine/error_reporter_if.h"
#include "monitoring_engine/fifo_monitor_manager_if.h"
#include "monitoring_engine/memory_access_manager_if.h"
#include "monitoring_engine/module_communication_manager_if.h"
#include "monitoring_engine/sw_event_monitor_manager_if.h"
#include "monitoring_engine/timestamp_provider_if.h"

class monitoring_engine_services;

// The platform's way to the monitoring plug-in. Built first and destroyed last by the top level; monitorable
// components take their event manager from it at attach. Its getters never return null: a null manager stands
// in for every category the plug-in did not ask for.
class monitor_engine : public sc_core::sc_module,
                       public ombrix_monitoring_engine::timestamp_provider_if,
                       public ombrix_monitoring_engine::error_reporter_if {
public:
    explicit monitor_engine(const sc_core::sc_module_name& name);
    ~monitor_engine() override;

    ombrix_monitoring_engine::fifo_monitor_manager_if* get_fifo_monitor_manager() const;
    ombrix_monitoring_engine::bus_transaction_manager_if* get_bus_transaction_manager() const;
    ombrix_monitoring_engine::memory_access_manager_if* get_memory_access_manager() const;
    ombrix_monitoring_engine::module_communication_manager_if* get_module_communication_manager() const;
    ombrix_monitoring_engine::sw_event_monitor_manager_if* get_sw_event_monitor_manager() const;
    ombrix_monitoring_engine::cache_event_monitor_manager_if* get_cache_event_monitor_manager() const;

    void start_simulation();

    // The kernel's raw time count: picoseconds at the kernel's default resolution, which the system keeps.
    int64_t get_timestamp() override;
    // Reports and requests the stop; the end-of-run calls still follow.
    void notify_critical_error() override;

    // The lines of the engine's own reports of an end_of_simulation file it could not create or write: each
    // is the line of its definition, just above the function that makes the report.
    struct report_lines {
        static const int end_file_not_created;
        static const int end_file_not_written;
    };

protected:
    // Writes the file end_of_simulation, then closes the plug-in's records of the run.
    void end_of_simulation() override;

private:
    std::unique_ptr<monitoring_engine_services> m_services;
};

// Whether the file end_of_simulation could not be created or not be written in full (a full disk): the end
// time it should hold is lost, and the process must not end as a success.
bool end_of_simulation_file_lost();
