#pragma once

#include <cstdint>
#include <systemc>

// The current simulated time as the kernel's raw value (a count of its time resolution).
extern "C" uint64_t currentSimulationTime();
// The raw value of the current time plus `delay`.
uint64_t currentSimulationTime(const sc_core::sc_time& delay);

// Suspends the calling thread process until the absolute time `until`; one delta cycle when it has already
// been reached.
void waitUntil(const sc_core::sc_time& until);

// Suspends the calling thread process until one of `events` fired and `duration` (counted from the call) has
// passed. An event at or after the deadline still costs one delta cycle after it.
void waitBoth(const sc_core::sc_time& duration, const sc_core::sc_event_or_list& events);
