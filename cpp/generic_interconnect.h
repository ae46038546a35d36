#pragma once

#include <string>
#include <systemc>
#include <tlm>

#include "cpp/memory_map_if.h"

class bus_monitor;
class generic_interconnect_address;
class interconnect_behaviour_if;

// Routing core of an interconnect: times each transaction through the timing model, reports it to the bus
// monitor and forwards it by address to one of the 32 slave ports. It only annotates the delay, never waits.
class generic_interconnect : public memory_map_if {
public:
    static constexpr unsigned int slave_port_count = 32;

    // `monitor` is the slot that the interconnect's attach fills; while it is empty nothing is reported.
    // `slave_ports` is the first of the interconnect's 32 slave ports. Nothing is owned.
    generic_interconnect(const std::string& name, unsigned int id, interconnect_behaviour_if* behaviour,
                         generic_interconnect_address* decoder, bus_monitor** monitor,
                         sc_core::sc_port<memory_map_if, 1>* slave_ports);

    // A debug transaction (DebugExtension) is forwarded untimed and unreported. An address that no map entry
    // routes to a slave port is reported and answered with TLM_ADDRESS_ERROR_RESPONSE, and so is, before
    // anything else, an access with a byte at or above 2^32.
    void access(tlm::tlm_generic_payload& payload, sc_core::sc_time& delay) override;

    // The line of the interconnect's own report of an access past 2^32: the line of its definition, just
    // above `access`.
    struct report_lines {
        static const int beyond_32_bits;
    };

private:
    void miss(tlm::tlm_generic_payload& payload, unsigned int address);

    std::string name;
    unsigned int id;
    interconnect_behaviour_if* behaviour;
    generic_interconnect_address* decoder;
    bus_monitor** monitor;
    sc_core::sc_port<memory_map_if, 1>* slave_ports;
};
