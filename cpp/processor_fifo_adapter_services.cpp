/*
 * Routes a bus access to one of 32 FIFO ports by its offset from the configured base. access
 * checks the payload, builds a second one with create_transaction, picks the port from the offset
 * and copies the resulting status back to the caller. The ports belong to the structural module
 * and are reached through a pointer, so that module's array must outlive this object.
 */
#include "cpp/processor_fifo_adapter_services.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cpp/OmbrixDisplayImpl.h"
#include "cpp/address_range_helper.h"
#include "cpp/configuration_key.h"
#include "cpp/fifo_loader.h"
#include "cpp/fifo_window.h"
#include "cpp/slave_helper.h"
#include "cpp/systemc_terminators.h"
#include "cpp/tlm_helper.h"

processor_fifo_adapter_services::processor_fifo_adapter_services(
    const sc_core::sc_module_name& name, sc_core::sc_port<memory_map_if> (&ports)[window_count])
    : sc_core::sc_module(name), m_range{0, 0}, m_ports(ports), m_window_shift(fifo_window::shift) {
    const std::string key = configuration_key(static_cast<const char*>(name));
    m_range = address_range_helper::get_address_range(key);
    m_fifos = fifo_loader(key).load_fifos();
}

void processor_fifo_adapter_services::before_end_of_elaboration() {
    for (unsigned int i = 0; i < window_count; ++i) {
        // A port left without a channel would stop elaboration, since an sc_port needs at least
        // one binding by default.
        if (m_ports[i].bind_count() == 0) m_ports[i].bind(mm_terminator());
    }
}

void processor_fifo_adapter_services::create_transaction(const tlm::tlm_generic_payload& source,
                                                         tlm::tlm_generic_payload& target) const {
    target.set_address(static_cast<uint32_t>(source.get_address()) - m_range.base);
    // Any command other than a write is forwarded as a read.
    target.set_command(source.get_command() == tlm::TLM_WRITE_COMMAND ? tlm::TLM_WRITE_COMMAND
                                                                      : tlm::TLM_READ_COMMAND);
    target.set_data_length(source.get_data_length());
    // The buffer is shared, not copied, so the FIFO side works directly on the initiator's data
    // and nothing needs copying back after a read.
    target.set_data_ptr(source.get_data_ptr());
}

bool processor_fifo_adapter_services::has_fifo_spec(unsigned int) const { return !m_fifos.empty(); }

// The value is the position of this very line, so moving the definition changes the line number
// given in the report.
const int processor_fifo_adapter_services::report_lines::outside_windows = __LINE__;
void processor_fifo_adapter_services::access(tlm::tlm_generic_payload& payload, sc_core::sc_time& delay) {
    if (!tlm_helper::isTransactionValid(payload, name())) return;
    tlm::tlm_generic_payload forwarded;
    create_transaction(payload, forwarded);
    const uint32_t offset = static_cast<uint32_t>(payload.get_address()) - m_range.base;
    if (!has_fifo_spec(offset >> m_window_shift)) {
        printf("Cannot find fifo for %s, address: [%#lX], base: [%#lX], offset: [%#lX]", name(),
               static_cast<unsigned long>(payload.get_address()), static_cast<unsigned long>(m_range.base),
               static_cast<unsigned long>(offset));
        exit(-1);
    }
    // With base 0x40000000, address 0x40000024 gives offset 0x24 and window 2. An address below
    // the base wraps to a huge offset, so the single upper-bound check refuses it too.
    const uint32_t window = offset >> m_window_shift;
    // The interconnect routes the whole configured range here, which may be larger than the 32 windows.
    if (window >= window_count) {
        OmbrixPrintError("cpp/processor_fifo_adapter_services", report_lines::outside_windows, name(),
                         "Received an access to address %#X outside the %u FIFO windows (window %u)\n",
                         static_cast<uint32_t>(payload.get_address()), window_count, window);
        payload.set_response_status(tlm::TLM_ADDRESS_ERROR_RESPONSE);
        return;
    }
    slave_helper::indexed_access(m_ports, window, forwarded, delay);
    payload.set_response_status(forwarded.get_response_status());
}
