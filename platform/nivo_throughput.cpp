/*
 * Binds the generic meter to the timer driver and counts the meter's own readings as items. With
 * the timer stuck at 0, a reading gives -1 seconds and zero throughput.
 */
#include "platform/nivo_throughput.h"

#include <cstdint>

#include "platform/gt.h"

namespace {

uint32_t generic_count = 0;

uint32_t static_generic_count() { return generic_count++; }

}  // namespace

nivo_throughput::nivo_throughput() {
    // The timer must be mapped before the meter's first read.
    map_gt();
    meter.reset(new generic_throughput({start_gt, stop_gt, reset_gt, get_time_gt}, 333000000.0,
                                       static_generic_count));
}

nivo_throughput::~nivo_throughput() {
    // The meter goes first, so that nothing holding the timer's callbacks outlives the mapping.
    meter.reset();
    unmap_gt();
}

throughput_value nivo_throughput::get_throughput() { return meter->get_throughput(); }

void nivo_throughput::reset() { meter->reset(); }
