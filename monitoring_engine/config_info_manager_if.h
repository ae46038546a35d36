/*
 * Interface for reporting memory sizes, component names and FIFO connections to the plug-in.
 */
#pragma once

#include "monitoring_engine/monitor_api.h"

namespace ombrix_monitoring_engine {

// Static configuration (table slot 7).
class config_info_manager_if {
public:
    virtual ~config_info_manager_if() = default;
    virtual void add_memory_size(const monitor_api::memory_size& size) = 0;
    virtual void add_component_name(const monitor_api::component_name& name) = 0;
    virtual void add_fifo_connectivity(const monitor_api::fifo_connectivity& connectivity) = 0;
    // True for the forwarding manager and false for the null one, which ignores the records.
    virtual bool is_active() const = 0;
};

}  // namespace ombrix_monitoring_engine
