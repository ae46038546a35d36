/*
 * Stores each announced event and then calls the manager with this object, through which the
 * manager can fetch the details by get_sw_event_state().
 */
#include "cpp/sw_event_monitor.h"

#include <cassert>

#include "monitoring_engine/sw_event_monitor_manager_if.h"

sw_event_monitor::sw_event_monitor() : m_state(), m_manager(nullptr) {}

void sw_event_monitor::set_manager(ombrix_monitoring_engine::sw_event_monitor_manager_if* manager) {
    m_manager = manager;
}

void sw_event_monitor::report_sw_event(monitor_api::sw_event_type type,
                                       monitor_api::event_sequence_type sequence, uint32_t number,
                                       uint32_t processor, uint32_t core) {
    // All fields are set before the manager is called, so it can read a complete state during the
    // call. The next event overwrites them.
    m_state.type = type;
    m_state.sequence = sequence;
    m_state.number = number;
    m_state.processor = processor;
    m_state.core = core;
    assert(m_manager != NULL);
    m_manager->sw_event(this);
}

void sw_event_monitor::get_sw_event_state(monitor_api::sw_event_state& state) { state = m_state; }
