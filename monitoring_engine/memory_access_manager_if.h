#pragma once

namespace ombrix_monitoring_engine {

class memory_monitorable_if;

// Memory accesses (table slot 3).
class memory_access_manager_if {
public:
    virtual ~memory_access_manager_if() = default;
    virtual void memory_access(memory_monitorable_if* memory) = 0;
};

}  // namespace ombrix_monitoring_engine
