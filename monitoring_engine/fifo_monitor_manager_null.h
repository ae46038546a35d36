#pragma once

#include "monitoring_engine/fifo_monitor_manager_if.h"

namespace ombrix_monitoring_engine {

// Stands in when the plug-in asked for no FIFO word traffic: does nothing.
class fifo_monitor_manager_null : public fifo_monitor_manager_if {
public:
    void put(fifo_monitorable_if*) override {}
    void get(fifo_monitorable_if*) override {}
};

}  // namespace ombrix_monitoring_engine
