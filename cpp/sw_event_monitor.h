#pragma once

#include <cstdint>

#include "monitoring_engine/monitor_api.h"
#include "monitoring_engine/sw_event_monitorable_if.h"

namespace ombrix_monitoring_engine {
class sw_event_monitor_manager_if;
}

// Reports the software start and stop events that the embedded software announces to the software event
// manager. Its owner must attach it before the first event.
class sw_event_monitor : public ombrix_monitoring_engine::sw_event_monitorable_if {
public:
    sw_event_monitor();

    void set_manager(ombrix_monitoring_engine::sw_event_monitor_manager_if* manager);

    void report_sw_event(monitor_api::sw_event_type type, monitor_api::event_sequence_type sequence,
                         uint32_t number, uint32_t processor, uint32_t core);

    void get_sw_event_state(monitor_api::sw_event_state& state) override;

private:
    monitor_api::sw_event_state m_state;
    ombrix_monitoring_engine::sw_event_monitor_manager_if* m_manager;
};
