#pragma once

namespace ombrix_monitoring_engine {

class module_communication_monitorable_if;

// Module communications (table slot 4).
class module_communication_manager_if {
public:
    virtual ~module_communication_manager_if() = default;
    virtual void start_communication(module_communication_monitorable_if* monitor) = 0;
    virtual void end_communication(module_communication_monitorable_if* monitor) = 0;
    // End of run: hands over every communication still open.
    virtual void end() = 0;
    virtual bool is_active() const = 0;
};

}  // namespace ombrix_monitoring_engine
