#pragma once

#include <systemc>
#include <tlm>

#include "cpp/interconnect_behaviour_if.h"

// Cycle counts of the AXI4 timing model.
struct latency_t {
    unsigned int arbitration;  // per started burst of 256 beats
    unsigned int transfer;     // per beat
    unsigned int ack;          // per started burst of 256 beats
};

// AXI4 latencies: a beat is one bus word, a burst at most 256 beats. Masters are not arbitrated against each
// other: the latencies are the same whatever else is on the bus.
class axi4_interconnect_behaviour : public interconnect_behaviour_if {
public:
    // `width` is the bus word in bytes; a width of 0 gives no latency at all (the interconnect refuses it).
    axi4_interconnect_behaviour(sc_core::sc_time period, unsigned int width, latency_t latency);

    void access(tlm::tlm_generic_payload& payload, sc_core::sc_time& delay) override;
    void release(sc_core::sc_time& delay) override;
    sc_core::sc_time get_arbitration_latency(unsigned int length) override;
    sc_core::sc_time get_transfer_latency(unsigned int length) override;
    sc_core::sc_time get_ack_latency(unsigned int length) override;

private:
    unsigned int beats(unsigned int length) const;
    unsigned int bursts(unsigned int length) const;

    sc_core::sc_time period;
    unsigned int width;
    latency_t latency;
};
