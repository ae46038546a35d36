/*
 * Declares the end-of-simulation manager that forwards to the plug-in.
 */
#pragma once

#include "monitoring_engine/end_simulation_manager_if.h"
#include "monitoring_engine/monitor_api.h"

namespace ombrix_monitoring_engine {

class plugin_manager;
class timestamp_provider_if;

class end_simulation_manager : public end_simulation_manager_if {
public:
    end_simulation_manager(plugin_manager* plugin, void* entry, timestamp_provider_if* timestamps);

    void notify() override;

private:
    void* m_entry;
    // Read at each notify, so the end time is that of the call, not of construction.
    timestamp_provider_if* m_timestamps;
    exec_end_of_simulation_t m_exec_end_of_simulation;
};

}  // namespace ombrix_monitoring_engine
