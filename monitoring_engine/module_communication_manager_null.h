#pragma once

#include "monitoring_engine/module_communication_manager_if.h"

namespace ombrix_monitoring_engine {

// Stands in when the plug-in asked for no module communications: does nothing.
class module_communication_manager_null : public module_communication_manager_if {
public:
    void start_communication(module_communication_monitorable_if*) override {}
    void end_communication(module_communication_monitorable_if*) override {}
    void end() override {}
    bool is_active() const override { return false; }
};

}  // namespace ombrix_monitoring_engine
