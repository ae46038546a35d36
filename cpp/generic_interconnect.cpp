/*
 * Carries a transaction from the interconnect's input to the slave port that its address selects,
 * adding the bus latencies to the caller's delay on the way. An access past the 32-bit range is
 * refused first, and a debug transaction then goes straight to its slave. Any other access is
 * opened on the timing model, charged for arbitration and transfer, forwarded, charged for the
 * acknowledge and released. The monitor, when attached, is told of the steps with the delay
 * reached so far, so their order matters.
 */
#include "cpp/generic_interconnect.h"

#include "cpp/OmbrixDisplayImpl.h"
#include "cpp/bus_monitor.h"
#include "cpp/generic_interconnect_address.h"
#include "cpp/interconnect_behaviour_if.h"
#include "cpp/slave_helper.h"
#include "cpp/tlm_helper.h"
#include "cpp/tlm_utility.h"

generic_interconnect::generic_interconnect(const std::string& name, unsigned int id,
                                           interconnect_behaviour_if* behaviour,
                                           generic_interconnect_address* decoder, bus_monitor** monitor,
                                           sc_core::sc_port<memory_map_if, 1>* slave_ports)
    : name(name),
      id(id),
      behaviour(behaviour),
      decoder(decoder),
      monitor(monitor),
      slave_ports(slave_ports) {}

void generic_interconnect::miss(tlm::tlm_generic_payload& payload, unsigned int address) {
    OmbrixPrintError("cpp/generic_interconnect", 50, name.c_str(),
                     "Cannot find slave for destination address %#X\n", address);
    payload.set_response_status(tlm::TLM_ADDRESS_ERROR_RESPONSE);
}

const int generic_interconnect::report_lines::beyond_32_bits = __LINE__;
void generic_interconnect::access(tlm::tlm_generic_payload& payload, sc_core::sc_time& delay) {
    // Refused before routing, timing and monitoring: its address has no place on a 32-bit bus.
    if (!tlm_helper::fits_32bit_bus(payload.get_address(), payload.get_data_length())) {
        OmbrixPrintError("cpp/generic_interconnect", report_lines::beyond_32_bits, name.c_str(),
                         "Cannot route an access of %u bytes at destination address %#llX: it does not fit "
                         "below address 0X100000000\n",
                         payload.get_data_length(), static_cast<unsigned long long>(payload.get_address()));
        payload.set_response_status(tlm::TLM_ADDRESS_ERROR_RESPONSE);
        return;
    }
    // The cast loses nothing after the check above: 4 bytes at 0xFFFFFFFC end on the last bus
    // address, while 8 bytes there were refused.
    const unsigned int address = static_cast<unsigned int>(payload.get_address());
    // A port number outside the 32 ports (refused when the interconnect was built) routes nowhere.
    if (tlm_utility::is_debug_transaction(&payload)) {
        const unsigned int index = decoder->get_slave_index(address);
        // The decoder answers 0xFFFFFFFF when no entry holds the address, so this one comparison
        // also catches an unmapped address.
        if (index >= slave_port_count) {
            miss(payload, address);
            return;
        }
        slave_helper::indexed_access(slave_ports, index, payload, delay);
        return;
    }

    const unsigned int length = payload.get_data_length();
    const unsigned int target = decoder->get_id(address);
    const bool is_write = payload.get_command() == tlm::TLM_WRITE_COMMAND;
    const unsigned int source = tlm_utility::get_source_id(&payload);
    // Read through the slot on each access, because attach may fill it after construction.
    bus_monitor* const m = monitor != nullptr ? *monitor : nullptr;

    if (m != nullptr) {
        m->initiate_new_transaction_low_level(id, source, is_write, target, address, length);
        m->request_transfer(delay);
    }
    behaviour->access(payload, delay);
    delay += behaviour->get_arbitration_latency(length);
    if (m != nullptr) m->begin_transfer(source, delay);
    delay += behaviour->get_transfer_latency(length);

    const unsigned int index = decoder->get_slave_index(address);
    if (index >= slave_port_count) {
        // The early return skips the release at the end, so the transaction opened by the
        // behaviour's access is closed here; the arbitration and transfer latencies stay in the
        // delay.
        behaviour->release(delay);
        miss(payload, address);
        return;
    }
    // The slave adds its own latency to the same delay, so the acknowledge starts after the
    // slave's time.
    slave_helper::indexed_access(slave_ports, index, payload, delay);
    delay += behaviour->get_ack_latency(length);
    if (m != nullptr) m->end_transfer(source, delay);
    behaviour->release(delay);
}
