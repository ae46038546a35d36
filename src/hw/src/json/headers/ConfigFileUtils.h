#pragma once

#include <cstdlib>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>

#include "avro/decoder.h"
#include "avro/specific.h"
#include "avro/stream.h"
#include "avro/valid_schema.h"
#include "cpp/OmbrixDisplayImpl.h"

// One entry of the configuration index: where a component's record and its schema are.
struct ConfigFile {
    std::string file;
    std::string schema;
};

// The configuration index. Field order is the decoding order; the reserved maps are read and never consulted.
struct ConfigFileInfo {
    std::string label;
    std::map<std::string, ConfigFile> cores;
    std::map<std::string, ConfigFile> compiled_cores;
    std::map<std::string, ConfigFile> msa_fifos;
    std::map<std::string, ConfigFile> processor_fifo_adapters;
    std::map<std::string, ConfigFile> reserved_map_5;
    std::map<std::string, ConfigFile> processor_fifos;
    std::map<std::string, ConfigFile> modules;
    std::map<std::string, ConfigFile> address_ranges;
    std::map<std::string, ConfigFile> processor_memories;
    std::map<std::string, ConfigFile> reserved_map_10;
    std::map<std::string, ConfigFile> processor_debugging;
    std::map<std::string, ConfigFile> cpu_caches;
    std::map<std::string, ConfigFile> reserved_map_13;
    std::map<std::string, ConfigFile> reserved_map_14;
    std::map<std::string, ConfigFile> reserved_map_15;
    std::map<std::string, ConfigFile> reset_managers;
    std::map<std::string, ConfigFile> monitoring_engines;
    std::map<std::string, ConfigFile> reserved_map_18;
    std::map<std::string, ConfigFile> interconnect_monitoring;
    std::map<std::string, ConfigFile> reserved_map_20;
    std::map<std::string, ConfigFile> reserved_map_21;
    std::map<std::string, ConfigFile> reserved_map_22;
};

// The global index, filled once by ombrixlib_initialize and only read afterwards.
extern ConfigFileInfo configFileInfo;

namespace avro {

template <>
struct codec_traits<ConfigFile> {
    static void decode(Decoder& d, ConfigFile& v) { decode_record(d, v.file, v.schema); }
    static void encode(Encoder& e, const ConfigFile& v) { encode_record(e, v.file, v.schema); }
};

template <>
struct codec_traits<ConfigFileInfo> {
    static void decode(Decoder& d, ConfigFileInfo& v) {
        decode_record(d, v.label, v.cores, v.compiled_cores, v.msa_fifos, v.processor_fifo_adapters,
                      v.reserved_map_5, v.processor_fifos, v.modules, v.address_ranges, v.processor_memories,
                      v.reserved_map_10, v.processor_debugging, v.cpu_caches, v.reserved_map_13,
                      v.reserved_map_14, v.reserved_map_15, v.reset_managers, v.monitoring_engines,
                      v.reserved_map_18, v.interconnect_monitoring, v.reserved_map_20, v.reserved_map_21,
                      v.reserved_map_22);
    }
};

}  // namespace avro

// Reads one configuration record of type T from `file`, validated against the JSON schema in `schema`. Any
// failure of the files or of the decoding is reported and ends the process with exit code 2.
template <typename T>
T loadFromJsonFile(const std::string& file, const std::string& schema) {
    try {
        std::ifstream schema_stream(schema);
        avro::ValidSchema valid_schema;
        avro::compileJsonSchema(schema_stream, valid_schema);
        avro::InputStreamPtr input = avro::fileInputStream(file.c_str(), 8192);
        avro::DecoderPtr decoder = avro::jsonDecoder(valid_schema);
        decoder->init(*input);
        T record{};
        avro::decode(*decoder, record);
        return record;
    } catch (const std::runtime_error& e) {
        OmbrixPrintError(
            "src/hw/src/json/headers/ConfigFileUtils", 34, "ConfigFileUtils",
            "Could not load config info from file '%s' with schema '%s'. The operation failed with "
            "error: %s\n",
            file.c_str(), schema.c_str(), e.what());
        exit(2);
    }
}
