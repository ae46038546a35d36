#pragma once

#include <cstdint>

#include "avro/specific.h"

// An address range of a processor's memory; `high` is inclusive.
struct Address {
    int64_t low;
    int64_t high;
};

// A processor's data and instruction memories (index map `processor_memories`).
struct ProcessorMemories {
    Address data_memory;
    Address instruction_memory;
};

namespace avro {

template <>
struct codec_traits<Address> {
    static void decode(Decoder& d, Address& v) { decode_record(d, v.low, v.high); }
};

template <>
struct codec_traits<ProcessorMemories> {
    static void decode(Decoder& d, ProcessorMemories& v) {
        decode_record(d, v.data_memory, v.instruction_memory);
    }
};

}  // namespace avro
