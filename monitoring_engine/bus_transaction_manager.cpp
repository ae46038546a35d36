/*
 * Collects the three phase times of a bus transaction in one record per monitor and source id,
 * then hands that record to the plug-in at the end phase. Each phase finds the record through
 * entry_of, so a monitor must give the same source id in all three calls. Records stay in the map,
 * and the next transaction with the same key writes over them.
 */
#include "monitoring_engine/bus_transaction_manager.h"

#include "monitoring_engine/bus_monitorable_if.h"
#include "monitoring_engine/plugin_manager.h"
#include "monitoring_engine/timestamp_provider_if.h"

namespace ombrix_monitoring_engine {

bus_transaction_manager::bus_transaction_manager(plugin_manager* plugin, void* entry,
                                                 timestamp_provider_if* timestamps)
    : m_entry(entry),
      m_timestamps(timestamps),
      m_exec_bus_transaction(plugin->get_entry_point<exec_bus_transaction_t>("exec_bus_transaction")) {}

monitor_api::bus_transaction_data& bus_transaction_manager::entry_of(bus_monitorable_if* monitor) {
    // A new entry is all zeros.
    return m_transactions[key_type(reinterpret_cast<uintptr_t>(monitor), monitor->get_source_id())];
}

// The annotated delay is added to the current time: at 1000 ps with an offset of 250, the phase is
// stamped 1250.
uint64_t bus_transaction_manager::phase_time(bus_monitorable_if* monitor) {
    return static_cast<uint64_t>(m_timestamps->get_timestamp()) + monitor->get_time_offset();
}

void bus_transaction_manager::request_transfer(bus_monitorable_if* monitor) {
    monitor_api::bus_transaction_data& data = entry_of(monitor);
    monitor->get_data(data);
    data.request_time = phase_time(monitor);
}

void bus_transaction_manager::begin_transfer(bus_monitorable_if* monitor) {
    entry_of(monitor).begin_time = phase_time(monitor);
}

void bus_transaction_manager::end_transfer(bus_monitorable_if* monitor) {
    monitor_api::bus_transaction_data& data = entry_of(monitor);
    data.end_time = phase_time(monitor);
    if (m_exec_bus_transaction != nullptr) m_exec_bus_transaction(m_entry, &data);
}

}  // namespace ombrix_monitoring_engine
