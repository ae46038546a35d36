/*
 * Pairs the start and stop events of each processor and core into one record with both times, and
 * hands it to the plug-in's exec_sw_event. Each sw_event call reads the state into m_state, finds
 * the record through entry_of and opens or closes it; end closes what is still open. Order errors
 * are printed and passed to the reporter, after which handling goes on.
 */
#include "monitoring_engine/sw_event_monitor_manager.h"

#include <cinttypes>
#include <cstdio>

#include "monitoring_engine/error_reporter_if.h"
#include "monitoring_engine/plugin_manager.h"
#include "monitoring_engine/sw_event_monitorable_if.h"
#include "monitoring_engine/timestamp_provider_if.h"

namespace ombrix_monitoring_engine {

// The function pointer is null when the library lacks the symbol; records are then still opened
// and closed, but not handed over.
sw_event_monitor_manager::sw_event_monitor_manager(plugin_manager* plugin, void* entry,
                                                   timestamp_provider_if* timestamps,
                                                   error_reporter_if* reporter)
    : m_state(),
      m_timestamps(timestamps),
      m_reporter(reporter),
      m_entry(entry),
      m_exec_sw_event(plugin->get_entry_point<exec_sw_event_t>("exec_sw_event")) {}

// The reference stays valid while other keys are added, because std::map does not move its
// elements.
sw_event_internal_data_type& sw_event_monitor_manager::entry_of(const key_type& key) {
    auto found = m_events.find(key);
    if (found != m_events.end()) return found->second;
    // Zeroed, so that a stop without any start hands over defined bytes and its times compare.
    sw_event_internal_data_type fresh{};
    fresh.processor = key.first;
    fresh.core = key.second;
    fresh.completed = 1;
    return m_events.emplace(key, fresh).first->second;
}

// Reads processor and core from m_state, so the state must have been fetched before. The flush
// puts the text out before the reporter acts.
void sw_event_monitor_manager::report_error(const char* reason) {
    printf("SW EVENT MONITOR : Invalid sw event from processor %" PRIu32 " and core index %" PRIu32
           " at %" PRId64 ".\n%s\n",
           m_state.processor, m_state.core, m_timestamps->get_timestamp(), reason);
    fflush(stdout);
    m_reporter->notify_critical_error();
}

void sw_event_monitor_manager::sw_event(sw_event_monitorable_if* monitor) {
    monitor->get_sw_event_state(m_state);
    sw_event_internal_data_type& entry = entry_of(key_type(m_state.processor, m_state.core));
    switch (m_state.sequence) {
        case monitor_api::EVENT_START:
            // The earlier open event is dropped, not handed over.
            if (entry.completed == 0) report_error("Start event called on an existing non-completed task");
            entry.start_time = static_cast<uint64_t>(m_timestamps->get_timestamp());
            entry.processor = m_state.processor;
            entry.core = m_state.core;
            entry.number = m_state.number;
            entry.type = m_state.type;
            entry.completed = 0;
            break;
        case monitor_api::EVENT_STOP: {
            if (entry.completed == 1) report_error("Stop event called at a non started event");
            entry.end_time = static_cast<uint64_t>(m_timestamps->get_timestamp());
            const int64_t start = static_cast<int64_t>(entry.start_time);
            const int64_t stop = static_cast<int64_t>(entry.end_time);
            // Equal times count as neither case: a start and a stop both at 700 ps close the
            // record without a hand-over or an error.
            if (start < stop) {
                if (m_exec_sw_event != nullptr) m_exec_sw_event(m_entry, &entry);
            } else if (start > stop) {
                report_error("end time if before start time");
            }
            entry.completed = 1;
            break;
        }
        default:
            break;
    }
}

void sw_event_monitor_manager::end() {
    const uint64_t now = static_cast<uint64_t>(m_timestamps->get_timestamp());
    for (auto& item : m_events) {
        sw_event_internal_data_type& entry = item.second;
        if (entry.completed != 0) continue;
        // Marking the record completed makes a second call hand over nothing.
        entry.completed = 1;
        entry.end_time = now;
        if (m_exec_sw_event != nullptr) m_exec_sw_event(m_entry, &entry);
    }
}

}  // namespace ombrix_monitoring_engine
