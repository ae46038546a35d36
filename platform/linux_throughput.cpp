/*
 * Feeds the generic meter with wall-clock milliseconds and a counter that goes up by one whenever
 * it is read. The items measured are therefore the meter's own readings, and all meters of this
 * class share the counter.
 */
#include "platform/linux_throughput.h"

#include <chrono>
#include <cstdint>

namespace {

uint32_t generic_count = 0;

uint32_t static_generic_count() { return generic_count++; }

void no_operation() {}

// Truncates to whole milliseconds, so two readings within the same millisecond show no elapsed
// time.
uint64_t milliseconds_since_epoch() {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    return static_cast<uint64_t>(ns.count()) / 1000000;
}

}  // namespace

linux_throughput::linux_throughput()
    : meter(new generic_throughput({no_operation, no_operation, no_operation, milliseconds_since_epoch},
                                   1000.0, static_generic_count)) {}

linux_throughput::~linux_throughput() = default;

throughput_value linux_throughput::get_throughput() { return meter->get_throughput(); }

void linux_throughput::reset() { meter->reset(); }
