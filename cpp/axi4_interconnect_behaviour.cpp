/*
 * Turns a transfer's length in bytes into bus time: the length becomes beats, beats become bursts,
 * and the three latency getters multiply period and cycle count by one or the other.
 */
#include "cpp/axi4_interconnect_behaviour.h"

#include "cpp/tlm_helper.h"

namespace {

constexpr unsigned int kBeatsPerBurst = 256;

// Period times cycles, then times the count, each product rounded to the time resolution by the kernel.
sc_core::sc_time cycles_times(const sc_core::sc_time& period, unsigned int cycles, unsigned int count) {
    return (period * static_cast<double>(cycles)) * static_cast<double>(count);
}

}  // namespace

axi4_interconnect_behaviour::axi4_interconnect_behaviour(sc_core::sc_time period, unsigned int width,
                                                         latency_t latency)
    : period(period), width(width), latency(latency) {}

// Leaves payload and delay untouched, so this call itself adds no time.
void axi4_interconnect_behaviour::access(tlm::tlm_generic_payload& /*payload*/, sc_core::sc_time& /*delay*/) {
}

void axi4_interconnect_behaviour::release(sc_core::sc_time& /*delay*/) {}

unsigned int axi4_interconnect_behaviour::beats(unsigned int length) const {
    // With a zero width there are no beats, hence no bursts, and all three latencies come out as
    // zero.
    if (width == 0) return 0;
    return tlm_helper::number_of_required_accesses(length, static_cast<int>(width));
}

// ceil(length / (width * 256)), taken as ceil(beats / 256) so that width * 256 cannot overflow.
unsigned int axi4_interconnect_behaviour::bursts(unsigned int length) const {
    // With a width of 8, 4100 bytes take 513 beats and so 3 bursts, the last holding a single
    // beat.
    return tlm_helper::number_of_required_accesses(beats(length), static_cast<int>(kBeatsPerBurst));
}

sc_core::sc_time axi4_interconnect_behaviour::get_arbitration_latency(unsigned int length) {
    return cycles_times(period, latency.arbitration, bursts(length));
}

sc_core::sc_time axi4_interconnect_behaviour::get_transfer_latency(unsigned int length) {
    return cycles_times(period, latency.transfer, beats(length));
}

sc_core::sc_time axi4_interconnect_behaviour::get_ack_latency(unsigned int length) {
    return cycles_times(period, latency.ack, bursts(length));
}
