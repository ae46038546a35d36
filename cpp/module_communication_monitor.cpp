/*
 * Reports a module API call in two steps: the start fills the state and the end stores the status,
 * each before its notification. The manager is handed only `this` and can get the details only
 * through the interface methods, so a field set after the call would come too late.
 */
#include "cpp/module_communication_monitor.h"

namespace {

// The module API's wait-forever timeout.
constexpr uint32_t wait_forever = 0xFFFFFFFF;

constexpr uint8_t wait_forever_flag = 0x80;
constexpr uint8_t done_flag = 0x40;
constexpr uint8_t fifo_flag = 0x20;
constexpr uint8_t failed_flag = 0x10;

}  // namespace

module_communication_monitor::module_communication_monitor()
    : m_manager(nullptr), m_state(), m_status(OMBRIX_CHANNEL_DONE) {}

void module_communication_monitor::set_manager(
    ombrix_monitoring_engine::module_communication_manager_if* manager) {
    m_manager = manager;
}

void module_communication_monitor::set_source_id(uint32_t source_id) { m_state.source_id = source_id; }

void module_communication_monitor::report_start(eOmbrixCommunicationType type, uint32_t source_id,
                                                uint32_t destination_id, uint32_t size, uint32_t timeout) {
    m_state.source_id = source_id;
    m_state.destination_id = destination_id;
    m_state.size = size;
    // Values 6, 7 and anything above 8 become 8; 0 to 5 pass unchanged.
    m_state.type = type <= OMBRIX_COMMUNICATION_REGISTER_WRITE ? type : OMBRIX_COMMUNICATION_OTHER;
    // Assigned, not merged, so no flag of the previous call survives: 0xFFFFFFFF gives 0x80, a
    // timeout of 100 gives 0.
    m_state.flags = timeout == wait_forever ? wait_forever_flag : 0;
    m_manager->start_communication(this);
}

void module_communication_monitor::report_end(eOmbrixChannelStatus status) {
    m_status = status;
    m_manager->end_communication(this);
}

void module_communication_monitor::get_communication_state(monitor_api::module_communication_state& state) {
    state = m_state;
}

uint32_t module_communication_monitor::get_source_id() { return m_state.source_id; }

// Adds the outcome to the caller's record and leaves `m_state` alone. Flags already there stay:
// 0x80 with a finished call becomes 0xC0.
void module_communication_monitor::update_communication_state(
    monitor_api::module_communication_state& state) {
    if (m_status == OMBRIX_CHANNEL_DONE) {
        state.flags |= done_flag;
    } else if (m_status == OMBRIX_CHANNEL_FIFO_FULL || m_status == OMBRIX_CHANNEL_FIFO_EMPTY) {
        state.flags |= fifo_flag;
    } else {
        state.flags |= failed_flag;
    }
}
