#pragma once

#include <cstdint>
#include <systemc>
#include <vector>

#include "cpp/processor_fifo_adapter_spec.h"
#include "monitoring_engine/bus_monitorable_if.h"
#include "monitoring_engine/monitor_api.h"

namespace ombrix_monitoring_engine {
class bus_transaction_manager_if;
class error_reporter_if;
}  // namespace ombrix_monitoring_engine

// One interconnect's monitor. The interconnect reports each non-debug transaction in four calls (initiate,
// request, begin, end); the monitor keeps the current one, classifies its target, and names the two ends of
// an access to a processor FIFO adapter's window in place of the processor and the adapter.
class bus_monitor : public ombrix_monitoring_engine::bus_monitorable_if {
public:
    bus_monitor(std::vector<processor_fifo_adapter_spec> adapters,
                ombrix_monitoring_engine::error_reporter_if* reporter);

    void set_manager(ombrix_monitoring_engine::bus_transaction_manager_if* manager);

    void initiate_new_transaction_low_level(uint32_t interconnect_id, uint32_t source_id, bool is_write,
                                            uint32_t target_id, uint32_t address, uint32_t length);
    void initiate_new_transaction_read(uint32_t interconnect_id, uint32_t source_id, uint32_t target_id,
                                       uint32_t address, uint32_t length);
    void initiate_new_transaction_write(uint32_t interconnect_id, uint32_t source_id, uint32_t target_id,
                                        uint32_t address, uint32_t length);

    // The delay annotated at each phase; the manager adds it to the current time.
    void request_transfer(const sc_core::sc_time& delay);
    void begin_transfer(uint32_t source_id, const sc_core::sc_time& delay);
    void end_transfer(uint32_t source_id, const sc_core::sc_time& delay);

    // Resolves the current transaction, then fills the fields before request_time.
    void get_data(monitor_api::bus_transaction_data& data) override;
    // The source as the interconnect gave it, unresolved.
    uint32_t get_source_id() override;
    uint64_t get_time_offset() override;

    void resolve();
    // The first adapter whose window holds `address`; ends the process when none does.
    processor_fifo_adapter_spec get_processor_fifo_adapter_spec(uint32_t address) const;

private:
    ombrix_monitoring_engine::error_reporter_if* m_reporter;
    std::vector<processor_fifo_adapter_spec> m_adapters;
    uint32_t m_interconnect_id;
    uint32_t m_source_id;
    uint32_t m_resolved_source_id;
    bool m_is_write;
    uint32_t m_target_id;
    uint32_t m_resolved_target_id;
    uint32_t m_address;
    uint32_t m_length;
    uint32_t m_type;
    uint64_t m_time_offset;
    // 16-byte FIFO windows, as the processor FIFO adapter cuts its range.
    uint32_t m_window_shift;
    ombrix_monitoring_engine::bus_transaction_manager_if* m_manager;
};
