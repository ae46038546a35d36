#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "avro/specific.h"

// The monitoring configuration, under the key "MonitoringEngine" of the index map monitoring_engines.
struct Component {
    std::string name;
    int32_t id;
};

struct MemorySize {
    int32_t memory_id;
    int64_t size;
};

// Five integers handed to the plug-in unchanged, in this order; their meaning is the plug-in's.
struct FifoConnectivity {
    int32_t value1;
    int32_t value2;
    int32_t value3;
    int32_t value4;
    int32_t value5;
};

struct MonitoringEngineInfo {
    bool enabled;
    std::string plugin_path;
    std::string plugin_argument;
    std::string extra_text;  // read and not used
    std::vector<Component> component_names;
    std::vector<MemorySize> memory_sizes;
    std::vector<FifoConnectivity> fifo_connectivities;
};

namespace avro {

template <>
struct codec_traits<Component> {
    static void decode(Decoder& d, Component& v) { decode_record(d, v.name, v.id); }
};

template <>
struct codec_traits<MemorySize> {
    static void decode(Decoder& d, MemorySize& v) { decode_record(d, v.memory_id, v.size); }
};

template <>
struct codec_traits<FifoConnectivity> {
    static void decode(Decoder& d, FifoConnectivity& v) {
        decode_record(d, v.value1, v.value2, v.value3, v.value4, v.value5);
    }
};

template <>
struct codec_traits<MonitoringEngineInfo> {
    static void decode(Decoder& d, MonitoringEngineInfo& v) {
        decode_record(d, v.enabled, v.plugin_path, v.plugin_argument, v.extra_text, v.component_names,
                      v.memory_sizes, v.fifo_connectivities);
    }
};

}  // namespace avro
