#pragma once

#include <cstdint>

#include "avro/specific.h"
#include "src/hw/src/json/headers/ClockPeriod.h"

// A reset manager's record (the "reset_managers" map of the configuration index).
struct ResetManagerInfo {
    int32_t reset_cycles;        // length of the reset pulse in clock periods
    ClockPeriod running_period;  // interval of the verbose running-time report
};

namespace avro {

template <>
struct codec_traits<ResetManagerInfo> {
    static void decode(Decoder& d, ResetManagerInfo& v) {
        decode_record(d, v.reset_cycles, v.running_period);
    }
    static void encode(Encoder& e, const ResetManagerInfo& v) {
        encode_record(e, v.reset_cycles, v.running_period);
    }
};

}  // namespace avro
