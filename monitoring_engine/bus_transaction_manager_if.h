#pragma once

namespace ombrix_monitoring_engine {

class bus_monitorable_if;

// Bus transactions (table slot 2). Only the end phase reaches the plug-in.
class bus_transaction_manager_if {
public:
    virtual ~bus_transaction_manager_if() = default;
    virtual void request_transfer(bus_monitorable_if* monitor) = 0;
    virtual void begin_transfer(bus_monitorable_if* monitor) = 0;
    virtual void end_transfer(bus_monitorable_if* monitor) = 0;
    virtual bool is_active() const = 0;
};

}  // namespace ombrix_monitoring_engine
