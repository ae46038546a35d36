/*
 * Declares the configuration manager that forwards to the plug-in; it needs no time source, since
 * its records carry no time.
 */
#pragma once

#include "monitoring_engine/config_info_manager_if.h"
#include "monitoring_engine/monitor_api.h"

namespace ombrix_monitoring_engine {

class plugin_manager;

class config_info_manager : public config_info_manager_if {
public:
    config_info_manager(plugin_manager* plugin, void* entry);

    void add_memory_size(const monitor_api::memory_size& size) override;
    void add_component_name(const monitor_api::component_name& name) override;
    void add_fifo_connectivity(const monitor_api::fifo_connectivity& connectivity) override;
    bool is_active() const override { return true; }

private:
    // Passed back unchanged as the first argument of each plug-in call; it is never dereferenced
    // or freed here.
    void* m_entry;
    // Any of these three may be null.
    exec_add_component_name_t m_exec_add_component_name;
    exec_add_memory_size_t m_exec_add_memory_size;
    exec_add_fifo_connectivity_t m_exec_add_fifo_connectivity;
};

}  // namespace ombrix_monitoring_engine
