// The JSON decoder over each shipped schema. The first byte chooses the schema (and, for the generic walk,
// reads or skips); the rest is the data file. The data is read as the configuration loader reads it, with
// the system's record reader of that schema, then once more by a generic walk of the schema.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "avro/decoder.h"
#include "avro/exception.h"
#include "avro/specific.h"
#include "avro/stream.h"
#include "avro/valid_schema.h"
#include "src/hw/src/json/headers/AddressRangeInfo.h"
#include "src/hw/src/json/headers/CPUCachesInfo.h"
#include "src/hw/src/json/headers/CompiledCoreInfo.h"
#include "src/hw/src/json/headers/ConfigFileUtils.h"
#include "src/hw/src/json/headers/CoreInfo.h"
#include "src/hw/src/json/headers/ModuleRoutingInfo.h"
#include "src/hw/src/json/headers/ModuleSlaveAdapterFIFOInfo.h"
#include "src/hw/src/json/headers/MonitoringEngineInfo.h"
#include "src/hw/src/json/headers/MonitoringInterconnect.h"
#include "src/hw/src/json/headers/ProcessorDebugging.h"
#include "src/hw/src/json/headers/ProcessorFifo.h"
#include "src/hw/src/json/headers/ProcessorFifoAdapter.h"
#include "src/hw/src/json/headers/ProcessorMemories.h"
#include "src/hw/src/json/headers/ResetManagerInfo.h"
#include "tests/fuzz/datum_walker.h"

namespace {

using Reader = void (*)(avro::Decoder&);

template <typename T>
void read_record(avro::Decoder& d) {
    T record{};
    avro::decode(d, record);
}

struct Shipped {
    const char* schema;  // under config/
    Reader read;         // null: no JSON reader in the system
};

// The index's schema, then config/schemas by name: tests/fuzz/make_corpus.py numbers them the same way.
const Shipped kShipped[] = {
    {"configfiles.avsc", read_record<ConfigFileInfo>},
    {"schemas/AddressRangeInfo.avsc", read_record<AddressRangeInfo>},
    {"schemas/CPUCachesInfo.avsc", read_record<CPUCachesInfo>},
    {"schemas/CompiledCoreInfo.avsc", read_record<CompiledCoreInfo>},
    {"schemas/CoreInfo.avsc", read_record<CoreInfo>},
    {"schemas/ModuleRoutingInfo.avsc", read_record<ModuleRoutingInfo>},
    {"schemas/ModuleSlaveAdapterFIFOInfo.avsc", read_record<ModuleSlaveAdapterFIFOInfo>},
    {"schemas/MonitoringEngineInfo.avsc", read_record<MonitoringEngineInfo>},
    {"schemas/MonitoringInterconnect.avsc", read_record<MonitoringInterconnect>},
    {"schemas/ProcessorDebugging.avsc", read_record<ProcessorDebugging>},
    {"schemas/ProcessorFifo.avsc", read_record<ProcessorFifo>},
    {"schemas/ProcessorFifoAdapter.avsc", read_record<ProcessorFifoAdapter>},
    {"schemas/ProcessorMemories.avsc", read_record<ProcessorMemories>},
    {"schemas/ResetManagerInfo.avsc", read_record<ResetManagerInfo>},
    {"schemas/tlm_transport.avsc", nullptr},  // the wire records travel in the binary encoding only
};
constexpr size_t kCount = sizeof kShipped / sizeof kShipped[0];

const std::vector<avro::ValidSchema>& schemas() {
    static const std::vector<avro::ValidSchema> compiled = [] {
        std::vector<avro::ValidSchema> all;
        for (const Shipped& s : kShipped) {
            const std::string path = std::string(OMBRIX_CONFIG_DIR) + "/" + s.schema;
            std::ifstream in(path);
            avro::ValidSchema schema;
            try {
                avro::compileJsonSchema(in, schema);
            } catch (const avro::Exception& e) {
                std::fprintf(stderr, "%s: %s\n", path.c_str(), e.what());
                std::abort();
            }
            all.push_back(schema);
        }
        return all;
    }();
    return compiled;
}

avro::DecoderPtr decoder_over(const avro::ValidSchema& schema, avro::InputStream& in) {
    avro::DecoderPtr d = avro::jsonDecoder(schema);
    d->init(in);
    return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t choice = data[0] % kCount;
    const bool skip = data[0] / kCount % 2 == 1;
    const avro::ValidSchema& schema = schemas()[choice];
    if (kShipped[choice].read != nullptr) {
        // The loader reports a std::runtime_error and exits with 2; anything else would end the process.
        try {
            avro::InputStreamPtr in = avro::memoryInputStream(data + 1, size - 1);
            kShipped[choice].read(*decoder_over(schema, *in));
        } catch (const std::runtime_error&) {
        }
    }
    try {
        avro::InputStreamPtr in = avro::memoryInputStream(data + 1, size - 1);
        fuzz_support::walk(*decoder_over(schema, *in), *schema.root(), skip);
    } catch (const avro::Exception&) {
    }
    return 0;
}
