#pragma once

#include "monitoring_engine/memory_access_manager_if.h"

namespace ombrix_monitoring_engine {

// Stands in when the plug-in asked for no memory accesses: does nothing.
class memory_access_manager_null : public memory_access_manager_if {
public:
    void memory_access(memory_monitorable_if*) override {}
};

}  // namespace ombrix_monitoring_engine
