#pragma once

namespace ombrix_monitoring_engine {

class sw_event_monitorable_if;

// Software events (table slot 5).
class sw_event_monitor_manager_if {
public:
    virtual ~sw_event_monitor_manager_if() = default;
    virtual void sw_event(sw_event_monitorable_if* monitor) = 0;
    virtual bool is_active() const = 0;
    // End of run: hands over every event still open.
    virtual void end() = 0;
};

}  // namespace ombrix_monitoring_engine
