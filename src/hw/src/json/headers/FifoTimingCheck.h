#pragma once

#include <cmath>
#include <cstdint>
#include <string>

#include "avro/exception.h"
#include "src/hw/src/json/headers/ClockPeriod.h"

// Checks of the timing fields of the FIFO records, run by their readers: a FIFO waits latency x period per
// word and paces its interrupt evaluations by the period, so a negative latency (it would wrap to an
// enormous wait) or a period that is not a positive finite value is refused like any undecodable record.
namespace fifo_timing_check {

inline void check_clock(const ClockPeriod& period, const char* field) {
    if (!(period.value > 0.0) || !std::isfinite(period.value)) {
        throw avro::Exception(std::string(field) + " is " + std::to_string(period.value) +
                              "; a clock period must be a positive finite value");
    }
}

inline void check_latency(int32_t latency) {
    if (latency < 0) {
        throw avro::Exception("latency is " + std::to_string(latency) + "; it must be 0 or more");
    }
}

}  // namespace fifo_timing_check
