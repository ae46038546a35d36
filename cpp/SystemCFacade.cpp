/*
 * Wraps the SystemC clock and its waits for processes that reckon in absolute times.
 */
#include "cpp/SystemCFacade.h"

uint64_t currentSimulationTime() { return sc_core::sc_time_stamp().value(); }

uint64_t currentSimulationTime(const sc_core::sc_time& delay) {
    return (sc_core::sc_time_stamp() + delay).value();
}

void waitUntil(const sc_core::sc_time& until) {
    const sc_core::sc_time now = sc_core::sc_time_stamp();
    if (until > now) {
        sc_core::wait(until - now);
    } else {
        sc_core::wait(sc_core::SC_ZERO_TIME);
    }
}

void waitBoth(const sc_core::sc_time& duration, const sc_core::sc_event_or_list& events) {
    // Fixed before the wait: with a duration of 10 ns and an event after 4 ns, waitUntil adds the
    // other 6.
    const sc_core::sc_time deadline = sc_core::sc_time_stamp() + duration;
    sc_core::wait(events);
    waitUntil(deadline);
}
