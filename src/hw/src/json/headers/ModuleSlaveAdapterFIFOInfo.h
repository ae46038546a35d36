#pragma once

#include <cstdint>

#include "avro/specific.h"
#include "src/hw/src/json/headers/ClockPeriod.h"
#include "src/hw/src/json/headers/FifoTimingCheck.h"
#include "src/hw/src/json/headers/TriggerType.h"

// The record of a module-side FIFO module (msa_fifo_read, msa_fifo_write), in the index's "msa_fifos" map.
struct ModuleSlaveAdapterFIFOInfo {
    TriggerType trigger_type;  // of the side that faces the processor
    ClockPeriod read_clock;
    ClockPeriod write_clock;
    int32_t latency;  // access cost in clock periods, both sides
};

namespace avro {

template <>
struct codec_traits<ModuleSlaveAdapterFIFOInfo> {
    static void decode(Decoder& d, ModuleSlaveAdapterFIFOInfo& v) {
        decode_record(d, v.trigger_type, v.read_clock, v.write_clock, v.latency);
        fifo_timing_check::check_clock(v.read_clock, "read_clock");
        fifo_timing_check::check_clock(v.write_clock, "write_clock");
        fifo_timing_check::check_latency(v.latency);
    }
    static void encode(Encoder& e, const ModuleSlaveAdapterFIFOInfo& v) {
        encode_record(e, v.trigger_type, v.read_clock, v.write_clock, v.latency);
    }
};

}  // namespace avro
