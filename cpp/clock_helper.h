#pragma once

#include <systemc>

#include "src/hw/src/json/headers/ClockPeriod.h"

namespace clock_helper {

// The kernel's own double/unit constructor, so the value is rounded to the time resolution as usual.
inline sc_core::sc_time to_sc_time(const ClockPeriod* period) {
    return sc_core::sc_time(period->value, static_cast<sc_core::sc_time_unit>(period->unit));
}

}  // namespace clock_helper
