/*
 * Keeps the latest bus transaction of an interconnect and passes its phases to a transaction
 * manager. An initiate call stores the fields; request, begin and end then store the phase's delay
 * and hand the monitor itself to the manager, which can read the data back through get_data. That
 * read first resolves the transaction: the target's component kind gives the reported type, and a
 * FIFO adapter target is replaced by the two ends of the FIFO. There is one set of fields, so a
 * new initiate overwrites the previous transaction.
 */
#include "cpp/bus_monitor.h"

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "cpp/component_spec.h"
#include "cpp/ombrixlib_global.h"
#include "monitoring_engine/bus_transaction_manager_if.h"

namespace {

// Transaction types reported to the plug-in: (read, write) per target kind. Unknown kinds read 7 and write 6.
constexpr uint32_t module_read = 0;
constexpr uint32_t module_write = 1;
constexpr uint32_t device_read = 2;
constexpr uint32_t device_write = 3;
constexpr uint32_t register_read = 4;
constexpr uint32_t register_write = 5;
constexpr uint32_t other_write = 6;
constexpr uint32_t other_read = 7;

}  // namespace

bus_monitor::bus_monitor(std::vector<processor_fifo_adapter_spec> adapters,
                         ombrix_monitoring_engine::error_reporter_if* reporter)
    : m_reporter(reporter),
      m_adapters(std::move(adapters)),
      m_interconnect_id(0),
      m_source_id(0),
      m_resolved_source_id(0),
      m_is_write(false),
      m_target_id(0),
      m_resolved_target_id(0),
      m_address(0),
      m_length(0),
      m_type(0),
      m_time_offset(0),
      m_window_shift(4),
      m_manager(nullptr) {}

// Must be called with a non-null manager before the first phase call, since request, begin and end
// assert on the pointer and then use it.
void bus_monitor::set_manager(ombrix_monitoring_engine::bus_transaction_manager_if* manager) {
    m_manager = manager;
}

// Only stores the fields; the manager hears nothing until request_transfer. The resolved ids and
// the type keep their old values until resolve runs.
void bus_monitor::initiate_new_transaction_low_level(uint32_t interconnect_id, uint32_t source_id,
                                                     bool is_write, uint32_t target_id, uint32_t address,
                                                     uint32_t length) {
    m_interconnect_id = interconnect_id;
    m_source_id = source_id;
    m_is_write = is_write;
    m_target_id = target_id;
    m_address = address;
    m_length = length;
}

void bus_monitor::initiate_new_transaction_read(uint32_t interconnect_id, uint32_t source_id,
                                                uint32_t target_id, uint32_t address, uint32_t length) {
    initiate_new_transaction_low_level(interconnect_id, source_id, false, target_id, address, length);
}

void bus_monitor::initiate_new_transaction_write(uint32_t interconnect_id, uint32_t source_id,
                                                 uint32_t target_id, uint32_t address, uint32_t length) {
    initiate_new_transaction_low_level(interconnect_id, source_id, true, target_id, address, length);
}

void bus_monitor::request_transfer(const sc_core::sc_time& delay) {
    assert(m_manager != NULL);
    // value() is the raw count of time-resolution units: at a resolution of 1 ps, 5 ns is stored
    // as 5000. It is set before the manager is called, so that the manager can read it during the
    // call.
    m_time_offset = delay.value();
    m_manager->request_transfer(this);
}

// Replaces the source given at initiation, while target, address, length and direction stay those
// of the last initiate call.
void bus_monitor::begin_transfer(uint32_t source_id, const sc_core::sc_time& delay) {
    assert(m_manager != NULL);
    m_source_id = source_id;
    m_time_offset = delay.value();
    m_manager->begin_transfer(this);
}

void bus_monitor::end_transfer(uint32_t source_id, const sc_core::sc_time& delay) {
    assert(m_manager != NULL);
    m_source_id = source_id;
    m_time_offset = delay.value();
    m_manager->end_transfer(this);
}

void bus_monitor::get_data(monitor_api::bus_transaction_data& data) {
    resolve();
    data.interconnect_id = m_interconnect_id;
    data.source_id = m_resolved_source_id;
    data.target_id = m_resolved_target_id;
    data.length = m_length;
    data.address = m_address;
    data.type = m_type;
    data.reserved = 0;
}

uint32_t bus_monitor::get_source_id() { return m_source_id; }

uint64_t bus_monitor::get_time_offset() { return m_time_offset; }

// Writes only the resolved ids and the type. The stored ids stay untouched, so it can be repeated
// for each phase.
void bus_monitor::resolve() {
    m_resolved_source_id = m_source_id;
    m_resolved_target_id = m_target_id;
    switch (ombrixlib_global::get_type(m_target_id)) {
        case COMPONENT_MODULE:
            m_type = m_is_write ? module_write : module_read;
            break;
        case COMPONENT_DEVICE:
            m_type = m_is_write ? device_write : device_read;
            break;
        case COMPONENT_REGISTER_FILE:
            m_type = m_is_write ? register_write : register_read;
            break;
        case COMPONENT_PROCESSOR_FIFO_ADAPTER: {
            // Reported as a transfer between the FIFO's two configured ends, typed by the configured
            // direction whatever the bus command.
            const processor_fifo_adapter_spec adapter = get_processor_fifo_adapter_spec(m_address);
            // The shift of 4 cuts the range into 16-byte windows: an address 0x24 past the base
            // gives 0x24 >> 4 = 2, so FIFO 2 is looked up.
            const uint32_t window = (m_address - adapter.range.base) >> m_window_shift;
            // Used when no FIFO is configured for the window: both ends are then reported as 0,
            // with type module_write.
            fifo_spec fifo{0, 0, false};
            const auto found = adapter.fifos.find(static_cast<int>(window));
            if (found != adapter.fifos.end()) fifo = found->second;
            if (fifo.first_is_source) {
                m_resolved_source_id = static_cast<uint32_t>(fifo.first_id);
                m_resolved_target_id = static_cast<uint32_t>(fifo.second_id);
                m_type = module_read;
            } else {
                m_resolved_source_id = static_cast<uint32_t>(fifo.second_id);
                m_resolved_target_id = static_cast<uint32_t>(fifo.first_id);
                m_type = module_write;
            }
            break;
        }
        // Also reached by ids that the registry does not know, whose type is 0.
        default:
            m_type = m_is_write ? other_write : other_read;
            break;
    }
}

// Both bounds are inclusive, and where ranges overlap the first adapter in the list wins.
processor_fifo_adapter_spec bus_monitor::get_processor_fifo_adapter_spec(uint32_t address) const {
    for (const processor_fifo_adapter_spec& adapter : m_adapters) {
        if (adapter.range.base <= address && address <= adapter.range.high) return adapter;
    }
    printf("Cannot find processor fifo adapter for address 0x%lX", static_cast<unsigned long>(address));
    exit(-1);
}
