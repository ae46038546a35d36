#pragma once

#include "monitoring_engine/end_simulation_manager_if.h"

namespace ombrix_monitoring_engine {

// Stands in when the plug-in asked for no end of simulation: does nothing.
class end_simulation_manager_null : public end_simulation_manager_if {
public:
    void notify() override {}
};

}  // namespace ombrix_monitoring_engine
