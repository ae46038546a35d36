#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "avro/stream.h"

namespace avro {

class ValidSchema;

// Pull decoder over one encoded value stream. Every call reads the next item in the encoding's order; a call
// that does not match what the data (or, for schema-driven decoders, the schema) holds next throws Exception.
class Decoder {
public:
    virtual ~Decoder() = default;
    // Attaches the decoder to a stream; the stream must outlive the decoding.
    virtual void init(InputStream& is) = 0;
    virtual void decodeNull() = 0;
    virtual bool decodeBool() = 0;
    virtual int32_t decodeInt() = 0;
    virtual int64_t decodeLong() = 0;
    virtual float decodeFloat() = 0;
    virtual double decodeDouble() = 0;
    virtual void decodeString(std::string& value) = 0;
    std::string decodeString() {
        std::string s;
        decodeString(s);
        return s;
    }
    virtual void skipString() = 0;
    virtual void decodeBytes(std::vector<uint8_t>& value) = 0;
    virtual void skipBytes() = 0;
    virtual void decodeFixed(size_t n, std::vector<uint8_t>& value) = 0;
    virtual void skipFixed(size_t n) = 0;
    virtual size_t decodeEnum() = 0;
    // Item count of the first block; 0 ends the array.
    virtual size_t arrayStart() = 0;
    // Item count of the next block; 0 ends the array.
    virtual size_t arrayNext() = 0;
    // Skips what can be skipped whole and returns the item count of a block the caller must skip item by item
    // (then arrayNext); 0 when the array is done.
    virtual size_t skipArray() = 0;
    virtual size_t mapStart() = 0;
    virtual size_t mapNext() = 0;
    // As skipArray, for a map.
    virtual size_t skipMap() = 0;
    virtual size_t decodeUnionIndex() = 0;
    // Gives back to the input stream any byte read ahead and not consumed.
    virtual void drain() = 0;
};

// A decoder that reorders record fields (schema resolution). The layer never creates one; record readers test
// for it and read the fields in fieldOrder() when they meet one.
class ResolvingDecoder : public Decoder {
public:
    virtual const std::vector<size_t>& fieldOrder() = 0;
};

using DecoderPtr = std::shared_ptr<Decoder>;

// Avro binary encoding. Lengths and counts above the decoder's bound (or negative where a count must not be)
// throw instead of allocating.
DecoderPtr binaryDecoder();
// Avro JSON encoding, driven by `schema`: record fields must appear in schema order under the schema's names.
DecoderPtr jsonDecoder(const ValidSchema& schema);

// Largest length a binary bytes/string value or a block count may announce (bytes). A longer one is a decode
// error, so a peer can never make the decoder allocate more than this for one value.
constexpr size_t kMaxBinaryLength = 16u * 1024u * 1024u;

// Largest JSON text the JSON decoder and the schema compiler read (bytes); a longer input (a wrong path such
// as a device file included) is an error instead of an unbounded read.
constexpr size_t kMaxJsonLength = 64u * 1024u * 1024u;

}  // namespace avro
