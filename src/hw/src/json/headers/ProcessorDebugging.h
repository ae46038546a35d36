#pragma once

#include <string>

#include "avro/specific.h"

// Where a processor signals that it waits for a debugger (index map `processor_debugging`).
struct ProcessorDebugging {
    std::string debug_ready_file;
};

namespace avro {

template <>
struct codec_traits<ProcessorDebugging> {
    static void decode(Decoder& d, ProcessorDebugging& v) { decode_record(d, v.debug_ready_file); }
};

}  // namespace avro
