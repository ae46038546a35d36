#pragma once

#include <cstdint>
#include <vector>

#include "avro/specific.h"

// One FIFO window of a processor FIFO adapter.
struct ProcessorFifos {
    int32_t fifo_index;    // window number inside the adapter's window
    bool first_is_source;  // first_id is the source of the transfers through the window
    int32_t first_id;
    int32_t second_id;
};

// A processor FIFO adapter's record: its FIFO windows in file order.
struct ProcessorFifoAdapter {
    std::vector<ProcessorFifos> fifos;
};

namespace avro {

template <>
struct codec_traits<ProcessorFifos> {
    static void decode(Decoder& d, ProcessorFifos& v) {
        decode_record(d, v.fifo_index, v.first_is_source, v.first_id, v.second_id);
    }
    static void encode(Encoder& e, const ProcessorFifos& v) {
        encode_record(e, v.fifo_index, v.first_is_source, v.first_id, v.second_id);
    }
};

template <>
struct codec_traits<ProcessorFifoAdapter> {
    static void decode(Decoder& d, ProcessorFifoAdapter& v) { decode_record(d, v.fifos); }
    static void encode(Encoder& e, const ProcessorFifoAdapter& v) { encode_record(e, v.fifos); }
};

}  // namespace avro
