#pragma once

namespace ombrix_monitoring_engine {

// End of simulation (table slot 1).
class end_simulation_manager_if {
public:
    virtual ~end_simulation_manager_if() = default;
    // Hands the current time to the plug-in as the end time.
    virtual void notify() = 0;
};

}  // namespace ombrix_monitoring_engine
