#pragma once

#include <cstdint>

#include "avro/specific.h"

// How a FIFO side signals its threshold condition, as the FIFO records give it (index order is fixed: edge,
// then level).
enum TriggerType : int32_t { TRIGGER_EDGE = 0, TRIGGER_LEVEL = 1 };

namespace avro {

template <>
struct codec_traits<TriggerType> {
    static void decode(Decoder& d, TriggerType& v) { decode_enum(d, v, 2, "TriggerType"); }
    static void encode(Encoder& e, const TriggerType& v) { e.encodeEnum(static_cast<size_t>(v)); }
};

}  // namespace avro
