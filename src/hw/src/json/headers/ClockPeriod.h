/*
 * Reads and writes a clock period as an Avro record, value before unit in both directions, with
 * the unit handed to the encoder as its enumerator number.
 */
#pragma once

#include <cstdint>

#include "avro/specific.h"

// The SystemC time units, with the kernel's values.
enum TimeUnit : int32_t {
    SC_FS_UNIT = 0,
    SC_PS_UNIT = 1,
    SC_NS_UNIT = 2,
    SC_US_UNIT = 3,
    SC_MS_UNIT = 4,
    SC_SEC_UNIT = 5
};

struct ClockPeriod {
    double value;
    TimeUnit unit;
};

namespace avro {

template <>
struct codec_traits<TimeUnit> {
    // Six units, 0 to 5; a new one needs this count raised.
    static void decode(Decoder& d, TimeUnit& v) { decode_enum(d, v, 6, "TimeUnit"); }
    static void encode(Encoder& e, const TimeUnit& v) { e.encodeEnum(static_cast<size_t>(v)); }
};

template <>
struct codec_traits<ClockPeriod> {
    static void decode(Decoder& d, ClockPeriod& v) { decode_record(d, v.value, v.unit); }
    static void encode(Encoder& e, const ClockPeriod& v) { encode_record(e, v.value, v.unit); }
};

}  // namespace avro
