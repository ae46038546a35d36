#pragma once

#include <cstdint>
#include <map>
#include <utility>

#include "monitoring_engine/bus_transaction_manager_if.h"
#include "monitoring_engine/monitor_api.h"

namespace ombrix_monitoring_engine {

class plugin_manager;
class timestamp_provider_if;

class bus_transaction_manager : public bus_transaction_manager_if {
public:
    bus_transaction_manager(plugin_manager* plugin, void* entry, timestamp_provider_if* timestamps);

    void request_transfer(bus_monitorable_if* monitor) override;
    void begin_transfer(bus_monitorable_if* monitor) override;
    void end_transfer(bus_monitorable_if* monitor) override;
    bool is_active() const override { return true; }

private:
    // A processor access crosses both interconnects with one source id: keyed by the source alone, the
    // logic-side record would overwrite the processing-side one. Each reporting monitor has its own records.
    typedef std::pair<uintptr_t, uint32_t> key_type;

    monitor_api::bus_transaction_data& entry_of(bus_monitorable_if* monitor);
    uint64_t phase_time(bus_monitorable_if* monitor);

    void* m_entry;
    timestamp_provider_if* m_timestamps;
    std::map<key_type, monitor_api::bus_transaction_data> m_transactions;
    exec_bus_transaction_t m_exec_bus_transaction;
};

}  // namespace ombrix_monitoring_engine
