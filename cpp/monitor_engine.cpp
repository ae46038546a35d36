/*
 * Connects the simulated platform to the monitoring services and records when the run ended. The
 * getters and the start call go straight through to the services object, which in turn is handed
 * this module as its clock and its error reporter. At the end of simulation the time is written to
 * a file first, then the services are notified and closed. A failed write is kept in a file-local
 * flag that outlives the module.
 */
#include "cpp/monitor_engine.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "cpp/OmbrixDisplayImpl.h"
#include "cpp/monitoring_engine_services.h"
#include "cpp/run_stop.h"

namespace {

// Nothing here sets it back to false, so one lost file marks the rest of the process.
bool end_file_lost = false;

}  // namespace

// `__LINE__` makes the value follow this line's position: adding or removing lines above changes
// the number reported.
const int monitor_engine::report_lines::end_file_not_created = __LINE__;
const int monitor_engine::report_lines::end_file_not_written = __LINE__;

namespace {

// Binary mode: the file holds the number and nothing else, on every platform. A file that cannot be created,
// or is not written in full, leaves its reader without the end time (or with a wrong one): that is reported,
// and the process ends with a failure status.
void write_end_file(uint64_t time) {
    FILE* file = fopen("end_of_simulation", "wb");
    if (file == nullptr) {
        end_file_lost = true;
        OmbrixPrintError("cpp/monitor_engine", monitor_engine::report_lines::end_file_not_created,
                         "Monitor Engine", "Could not create the file end_of_simulation: %s\n",
                         strerror(errno));
        return;
    }
    // Digits only, without a newline: 1500 ns at picosecond resolution gives 1500000. The errno is
    // saved now because fclose may overwrite it.
    int error = fprintf(file, "%" PRIu64, time) < 0 ? errno : 0;
    // fclose comes first in the condition so that the stream is closed even after a failed print.
    // Output is buffered, so a full disk may show up only here; an earlier error is kept.
    if (fclose(file) != 0 && error == 0) error = errno;
    if (error == 0) return;
    end_file_lost = true;
    OmbrixPrintError("cpp/monitor_engine", monitor_engine::report_lines::end_file_not_written,
                     "Monitor Engine", "Could not write the file end_of_simulation: %s\n", strerror(error));
}

}  // namespace

bool end_of_simulation_file_lost() { return end_file_lost; }

monitor_engine::monitor_engine(const sc_core::sc_module_name& name)
    : sc_core::sc_module(name), m_services(new monitoring_engine_services(this, this)) {}

// Defined here because the header only forward-declares the services class, and unique_ptr needs
// the complete type to delete it.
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
    write_end_file(static_cast<uint64_t>(get_timestamp()));
    m_services->get_end_simulation_manager()->notify();
    m_services->end();
}
