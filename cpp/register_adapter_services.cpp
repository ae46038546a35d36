/*
 * Translates a bus access into a call on a register port. access validates the payload, dispatches
 * to read or write, and each of these derives the register number, calls its port and converts the
 * returned status for the bus.
 */
#include "cpp/register_adapter_services.h"

#include <string>

#include "cpp/address_range_helper.h"
#include "cpp/register_slave.h"
#include "cpp/tlm_helper.h"
#include "cpp/tlm_utility.h"

// The address range is looked up by basename(), the last part of the hierarchical name, so the
// parent modules do not affect which record is used.
register_adapter_services::register_adapter_services(const sc_core::sc_module_name& name,
                                                     sc_core::sc_time latency,
                                                     module_communication_monitor* monitor,
                                                     sc_core::sc_port<register_read_if, 1>& read_port,
                                                     sc_core::sc_port<register_write_if, 1>& write_port)
    : sc_core::sc_module(name),
      read_port(read_port),
      write_port(write_port),
      monitor(monitor),
      latency(latency),
      base(address_range_helper::get_address_range(std::string(basename())).base) {}

void register_adapter_services::access(tlm::tlm_generic_payload& payload, sc_core::sc_time& delay) {
    if (tlm_helper::isTransactionValid(payload, name())) {
        register_slave::dispatch(
            payload, register_slave::other_commands::to_write, [&] { read(payload); },
            [&] { write(payload); });
    }
    // Outside the check on purpose of timing: a refused access costs the same as a served one. The
    // latency is only annotated, with no wait here.
    delay += latency;
}

uint32_t register_adapter_services::register_of(const tlm::tlm_generic_payload& payload) const {
    // With base 0x1000, address 0x100C gives offset 0xC and register 3. The shift drops the two
    // low bits, so 0x100D reaches register 3 as well.
    return get_register_id(static_cast<unsigned long long>(payload.get_address()) - base);
}

void register_adapter_services::read(tlm::tlm_generic_payload& payload) {
    uint32_t value = 0;
    const uint8_t status =
        read_port->RegisterRead(tlm_utility::get_source_id(&payload), register_of(payload), &value);
    // A register terminator answers an error and leaves the value alone: the initiator's data stays as it
    // was.
    if (status == 0) register_slave::store_word(payload, value);
    payload.set_response_status(tlm_utility::Ombrix2TLMStatus(status));
}

void register_adapter_services::write(tlm::tlm_generic_payload& payload) {
    // The port receives a pointer to this local copy, not to the initiator's buffer.
    uint32_t value = register_slave::load_word(payload);
    const uint8_t status =
        write_port->RegisterWrite(tlm_utility::get_source_id(&payload), register_of(payload), &value);
    payload.set_response_status(tlm_utility::Ombrix2TLMStatus(status));
}
