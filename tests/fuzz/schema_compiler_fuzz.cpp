// The schema compiler: the input up to its first NUL byte is a schema; what follows is data, decoded against
// that schema by a generic walk, in the JSON and in the binary encoding, reading and skipping.
#include <cstdint>
#include <string>

#include "avro/decoder.h"
#include "avro/exception.h"
#include "avro/stream.h"
#include "avro/valid_schema.h"
#include "tests/fuzz/datum_walker.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\0');
    avro::ValidSchema schema;
    try {
        schema = avro::compileJsonSchemaFromString(input.substr(0, split));
    } catch (const avro::Exception&) {
        return 0;
    }
    schema.toJson();
    if (split == std::string::npos) return 0;
    const uint8_t* rest = data + split + 1;
    const size_t length = size - split - 1;
    for (const bool skip : {false, true}) {
        for (const bool json : {true, false}) {
            try {
                avro::InputStreamPtr in = avro::memoryInputStream(rest, length);
                avro::DecoderPtr d = json ? avro::jsonDecoder(schema) : avro::binaryDecoder();
                d->init(*in);
                fuzz_support::walk(*d, *schema.root(), skip);
            } catch (const avro::Exception&) {
            }
        }
    }
    return 0;
}
