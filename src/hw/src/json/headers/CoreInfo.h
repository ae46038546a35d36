#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "avro/specific.h"

// One core of a processor (index map `cores`). Handed to the processor model as read; nothing in the
// simulator interprets the values.

struct ModuleInfo {
    int32_t first_int;
    int32_t second_int;
};

struct CoreInfo {
    int32_t first_int;
    int32_t second_int;
    std::vector<ModuleInfo> modules;
    std::vector<std::string> names;
    int32_t third_int;
    bool flag;
};

namespace avro {

template <>
struct codec_traits<ModuleInfo> {
    static void decode(Decoder& d, ModuleInfo& v) { decode_record(d, v.first_int, v.second_int); }
};

template <>
struct codec_traits<CoreInfo> {
    static void decode(Decoder& d, CoreInfo& v) {
        decode_record(d, v.first_int, v.second_int, v.modules, v.names, v.third_int, v.flag);
    }
};

}  // namespace avro
