#pragma once

#include <systemc>
#include <tlm>

// Timing model of an interconnect, as the routing core sees it.
class interconnect_behaviour_if {
public:
    virtual ~interconnect_behaviour_if() = default;
    // Start and end of a transaction on the bus.
    virtual void access(tlm::tlm_generic_payload& payload, sc_core::sc_time& delay) = 0;
    virtual void release(sc_core::sc_time& delay) = 0;
    // Latencies of a transaction of `length` bytes.
    virtual sc_core::sc_time get_arbitration_latency(unsigned int length) = 0;
    virtual sc_core::sc_time get_transfer_latency(unsigned int length) = 0;
    virtual sc_core::sc_time get_ack_latency(unsigned int length) = 0;
};
