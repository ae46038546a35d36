#pragma once

#include <cstdint>

#include "avro/specific.h"

// A component's bus window as configured ("_range" entries of the index).
struct AddressRangeInfo {
    int64_t base_address;
    int64_t high_address;  // inclusive
};

namespace avro {

template <>
struct codec_traits<AddressRangeInfo> {
    static void decode(Decoder& d, AddressRangeInfo& v) { decode_record(d, v.base_address, v.high_address); }
    static void encode(Encoder& e, const AddressRangeInfo& v) {
        encode_record(e, v.base_address, v.high_address);
    }
};

}  // namespace avro
