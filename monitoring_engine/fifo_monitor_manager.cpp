/*
 * Reports each FIFO put and get to the plug-in through a separate entry point. Both calls share
 * one record, which the FIFO fills first and the manager then completes with the access kind and
 * the current time.
 */
#include "monitoring_engine/fifo_monitor_manager.h"

#include "monitoring_engine/fifo_monitorable_if.h"
#include "monitoring_engine/plugin_manager.h"
#include "monitoring_engine/timestamp_provider_if.h"

namespace ombrix_monitoring_engine {

fifo_monitor_manager::fifo_monitor_manager(plugin_manager* plugin, void* entry,
                                           timestamp_provider_if* timestamps)
    : m_entry(entry),
      m_timestamps(timestamps),
      m_state(),
      m_exec_fifo_put_event(plugin->get_entry_point<exec_fifo_event_t>("exec_fifo_put_event")),
      m_exec_fifo_get_event(plugin->get_entry_point<exec_fifo_event_t>("exec_fifo_get_event")) {}

void fifo_monitor_manager::put(fifo_monitorable_if* fifo) {
    // Each call overwrites the shared record, so a plug-in that needs the values after it returns
    // must copy them.
    fifo->get_state(m_state);
    m_state.access = 0;
    m_state.time = static_cast<uint64_t>(m_timestamps->get_timestamp());
    if (m_exec_fifo_put_event != nullptr) m_exec_fifo_put_event(m_entry, &m_state);
}

void fifo_monitor_manager::get(fifo_monitorable_if* fifo) {
    fifo->get_state(m_state);
    // Set after get_state, because the record may still hold the 0 of an earlier put.
    m_state.access = 1;
    m_state.time = static_cast<uint64_t>(m_timestamps->get_timestamp());
    if (m_exec_fifo_get_event != nullptr) m_exec_fifo_get_event(m_entry, &m_state);
}

}  // namespace ombrix_monitoring_engine
