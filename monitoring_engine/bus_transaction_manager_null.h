#pragma once

#include "monitoring_engine/bus_transaction_manager_if.h"

namespace ombrix_monitoring_engine {

// Stands in when the plug-in asked for no bus transactions: does nothing.
class bus_transaction_manager_null : public bus_transaction_manager_if {
public:
    void request_transfer(bus_monitorable_if*) override {}
    void begin_transfer(bus_monitorable_if*) override {}
    void end_transfer(bus_monitorable_if*) override {}
    bool is_active() const override { return false; }
};

}  // namespace ombrix_monitoring_engine
