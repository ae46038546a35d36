#pragma once

#include <cstdint>

#include "avro/specific.h"
#include "src/hw/src/json/headers/ClockPeriod.h"
#include "src/hw/src/json/headers/FifoTimingCheck.h"
#include "src/hw/src/json/headers/TriggerType.h"

// The record of a processor FIFO module, in the index's "processor_fifos" map.
struct ProcessorFifo {
    TriggerType read_trigger_type;   // drives irq_has_data_out
    TriggerType write_trigger_type;  // drives irq_has_room_out
    ClockPeriod read_clock;
    ClockPeriod write_clock;
    int32_t latency;  // access cost in clock periods, both sides
};

namespace avro {

template <>
struct codec_traits<ProcessorFifo> {
    static void decode(Decoder& d, ProcessorFifo& v) {
        decode_record(d, v.read_trigger_type, v.write_trigger_type, v.read_clock, v.write_clock, v.latency);
        fifo_timing_check::check_clock(v.read_clock, "read_clock");
        fifo_timing_check::check_clock(v.write_clock, "write_clock");
        fifo_timing_check::check_latency(v.latency);
    }
    static void encode(Encoder& e, const ProcessorFifo& v) {
        encode_record(e, v.read_trigger_type, v.write_trigger_type, v.read_clock, v.write_clock, v.latency);
    }
};

}  // namespace avro
