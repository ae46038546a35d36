#pragma once

namespace ombrix_monitoring_engine {

class fifo_monitorable_if;

// FIFO word traffic (table slot 0).
class fifo_monitor_manager_if {
public:
    virtual ~fifo_monitor_manager_if() = default;
    virtual void put(fifo_monitorable_if* fifo) = 0;
    virtual void get(fifo_monitorable_if* fifo) = 0;
};

}  // namespace ombrix_monitoring_engine
