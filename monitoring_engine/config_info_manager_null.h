#pragma once

#include "monitoring_engine/config_info_manager_if.h"

namespace ombrix_monitoring_engine {

// Stands in when the plug-in asked for no static configuration: does nothing.
class config_info_manager_null : public config_info_manager_if {
public:
    void add_memory_size(const monitor_api::memory_size&) override {}
    void add_component_name(const monitor_api::component_name&) override {}
    void add_fifo_connectivity(const monitor_api::fifo_connectivity&) override {}
    bool is_active() const override { return false; }
};

}  // namespace ombrix_monitoring_engine
