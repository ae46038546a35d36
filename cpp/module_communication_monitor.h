#pragma once

#include <cstdint>

#include "monitoring_engine/module_communication_manager_if.h"
#include "monitoring_engine/module_communication_monitorable_if.h"
#include "monitoring_engine/monitor_api.h"

// Kind of a module API call, as the module framework reports it; any other value is recorded as 8.
enum eOmbrixCommunicationType : uint32_t {
    OMBRIX_COMMUNICATION_MODULE_READ = 0,
    OMBRIX_COMMUNICATION_MODULE_WRITE = 1,
    OMBRIX_COMMUNICATION_DEVICE_READ = 2,
    OMBRIX_COMMUNICATION_DEVICE_WRITE = 3,
    OMBRIX_COMMUNICATION_REGISTER_READ = 4,
    OMBRIX_COMMUNICATION_REGISTER_WRITE = 5,
    OMBRIX_COMMUNICATION_OTHER = 8,
};

// End status of a module API call: done, FIFO full, FIFO empty, or any other value (the library status of the
// failed call).
enum eOmbrixChannelStatus : uint32_t {
    OMBRIX_CHANNEL_DONE = 0,
    OMBRIX_CHANNEL_FIFO_FULL = 1,
    OMBRIX_CHANNEL_FIFO_EMPTY = 2,
};

// Reports one hardware module's API calls, a start and an end each, to the module communication manager.
// Reports nothing until its owner is attached, nor while the manager is the null one.
class module_communication_monitor : public ombrix_monitoring_engine::module_communication_monitorable_if {
public:
    module_communication_monitor();

    void set_manager(ombrix_monitoring_engine::module_communication_manager_if* manager);
    void set_source_id(uint32_t source_id);

    // Inline: every module API call passes here, and most runs report nothing.
    void module_communication_start(eOmbrixCommunicationType type, uint32_t source_id,
                                    uint32_t destination_id, uint32_t size, uint32_t timeout) {
        if (reporting()) report_start(type, source_id, destination_id, size, timeout);
    }
    void module_communication_end(eOmbrixChannelStatus status) {
        if (reporting()) report_end(status);
    }

    void get_communication_state(monitor_api::module_communication_state& state) override;
    uint32_t get_source_id() override;
    void update_communication_state(monitor_api::module_communication_state& state) override;

private:
    bool reporting() const { return m_manager != nullptr && m_manager->is_active(); }
    void report_start(eOmbrixCommunicationType type, uint32_t source_id, uint32_t destination_id,
                      uint32_t size, uint32_t timeout);
    void report_end(eOmbrixChannelStatus status);

    ombrix_monitoring_engine::module_communication_manager_if* m_manager;
    monitor_api::module_communication_state m_state;
    eOmbrixChannelStatus m_status;
};
