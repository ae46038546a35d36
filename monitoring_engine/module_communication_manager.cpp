/*
 * Pairs the start and end of each module's communication in one record per source id and hands the
 * record to the plug-in when it closes. A start opens the record, an end closes it and passes it
 * on, and end() closes what is still open when the run finishes. A start on an open record or an
 * end on a closed one is printed and reported as a critical error, yet is still processed.
 */
#include "monitoring_engine/module_communication_manager.h"

#include <cinttypes>
#include <cstdio>

#include "monitoring_engine/error_reporter_if.h"
#include "monitoring_engine/module_communication_monitorable_if.h"
#include "monitoring_engine/plugin_manager.h"
#include "monitoring_engine/timestamp_provider_if.h"

namespace ombrix_monitoring_engine {

namespace {

// ORed into the flags of a communication that end() had to close, so 0x01 becomes 0x41 and the
// plug-in can tell it from a normal end.
constexpr uint8_t closed_at_end_flag = 0x40;

}  // namespace

module_communication_manager::module_communication_manager(plugin_manager* plugin, void* entry,
                                                           timestamp_provider_if* timestamps,
                                                           error_reporter_if* reporter)
    : m_entry(entry),
      m_timestamps(timestamps),
      m_reporter(reporter),
      m_exec_end_communication(plugin->get_entry_point<exec_end_communication_t>("exec_end_communication")) {}

// Finds the module's record or creates a closed one, so a first start is valid and a first end is
// flagged. The reference stays usable because std::map does not move its elements on insertion.
module_communication_internal_data_type& module_communication_manager::entry_of(uint32_t source_id) {
    auto found = m_communications.find(source_id);
    if (found != m_communications.end()) return found->second;
    // Zeroed, so that an end without any start hands over defined bytes and its times compare.
    module_communication_internal_data_type fresh{};
    fresh.state.source_id = source_id;
    fresh.completed = 1;
    return m_communications.emplace(source_id, fresh).first->second;
}

void module_communication_manager::start_communication(module_communication_monitorable_if* monitor) {
    const uint32_t key = monitor->get_source_id();
    module_communication_internal_data_type& entry = entry_of(key);
    monitor->get_communication_state(entry.state);
    entry.start_time = static_cast<uint64_t>(m_timestamps->get_timestamp());
    // Still open means a second start without an end; by now its state and start time have been
    // overwritten.
    if (entry.completed == 0) {
        // The earlier communication never ended; it is dropped, not handed over.
        printf("MODULE COMMUNICATION MONITOR : Invalid communication from module %" PRId32 " at %" PRIu64
               " ps.\n",
               static_cast<int32_t>(key), entry.start_time);
        fflush(stdout);
        m_reporter->notify_critical_error();
    }
    entry.completed = 0;
}

void module_communication_manager::end_communication(module_communication_monitorable_if* monitor) {
    const uint32_t key = monitor->get_source_id();
    module_communication_internal_data_type& entry = entry_of(key);
    entry.end_time = static_cast<uint64_t>(m_timestamps->get_timestamp());
    // Adds the end status to the state saved at the start, so it must come before the hand-over.
    monitor->update_communication_state(entry.state);
    if (entry.completed == 1) {
        printf("MODULE COMMUNICATION MONITOR : Invalid communication from module%" PRId32 " at %" PRIu64
               " ps.\n",
               static_cast<int32_t>(key), entry.end_time);
        fflush(stdout);
        m_reporter->notify_critical_error();
    }
    // Runs after an invalid end too; the start time is then that of the previous communication, or
    // 0 if there was none.
    if (m_exec_end_communication != nullptr) m_exec_end_communication(m_entry, &entry);
    // Set after the call, so the plug-in sees completed as 0 on a normal end, but as 1 for records
    // closed by end().
    entry.completed = 1;
}

void module_communication_manager::end() {
    // Read once, so all communications closed here share the same end time.
    const uint64_t now = static_cast<uint64_t>(m_timestamps->get_timestamp());
    for (auto& item : m_communications) {
        module_communication_internal_data_type& entry = item.second;
        // Closed records were already handed over; skipping them also makes a second call to end()
        // harmless.
        if (entry.completed != 0) continue;
        entry.completed = 1;
        entry.end_time = now;
        entry.state.flags |= closed_at_end_flag;
        if (m_exec_end_communication != nullptr) m_exec_end_communication(m_entry, &entry);
    }
}

}  // namespace ombrix_monitoring_engine
