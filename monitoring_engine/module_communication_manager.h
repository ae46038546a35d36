/*
 * Declares the manager that matches communication starts with ends and reports the finished ones
 * to the plug-in.
 */
#pragma once

#include <cstdint>
#include <map>

#include "monitoring_engine/module_communication_manager_if.h"
#include "monitoring_engine/monitor_api.h"

namespace ombrix_monitoring_engine {

class error_reporter_if;
class plugin_manager;
class timestamp_provider_if;

// Keeps one record per module (source id): closed (completed 1) until a start opens it, closed again by the
// end.
class module_communication_manager : public module_communication_manager_if {
public:
    module_communication_manager(plugin_manager* plugin, void* entry, timestamp_provider_if* timestamps,
                                 error_reporter_if* reporter);

    void start_communication(module_communication_monitorable_if* monitor) override;
    void end_communication(module_communication_monitorable_if* monitor) override;
    void end() override;
    bool is_active() const override { return true; }

private:
    // Returns a reference into m_communications, so changes made through it persist until the next
    // event of that module.
    module_communication_internal_data_type& entry_of(uint32_t source_id);

    void* m_entry;
    timestamp_provider_if* m_timestamps;
    // Called without a null check on an invalid sequence, so it must be valid whenever events
    // arrive.
    error_reporter_if* m_reporter;
    exec_end_communication_t m_exec_end_communication;
    // Records are never erased; a module's later communications reuse its entry.
    std::map<uint32_t, module_communication_internal_data_type> m_communications;
};

}  // namespace ombrix_monitoring_engine
