#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "avro/stream.h"

namespace avro {

class Encoder {
public:
    virtual ~Encoder() = default;
    virtual void init(OutputStream& os) = 0;
    // Hands every buffered byte to the output stream and flushes it.
    virtual void flush() = 0;
    virtual int64_t byteCount() const = 0;
    virtual void encodeNull() = 0;
    virtual void encodeBool(bool b) = 0;
    virtual void encodeInt(int32_t i) = 0;
    virtual void encodeLong(int64_t l) = 0;
    virtual void encodeFloat(float f) = 0;
    virtual void encodeDouble(double d) = 0;
    virtual void encodeString(const std::string& s) = 0;
    virtual void encodeBytes(const uint8_t* bytes, size_t len) = 0;
    void encodeBytes(const std::vector<uint8_t>& bytes) { encodeBytes(bytes.data(), bytes.size()); }
    virtual void encodeFixed(const uint8_t* bytes, size_t len) = 0;
    void encodeFixed(const std::vector<uint8_t>& bytes) { encodeFixed(bytes.data(), bytes.size()); }
    virtual void encodeEnum(size_t e) = 0;
    virtual void arrayStart() = 0;
    virtual void arrayEnd() = 0;
    virtual void mapStart() = 0;
    virtual void mapEnd() = 0;
    // Announces the item count of the next block of the current array or map (0 writes nothing).
    virtual void setItemCount(size_t count) = 0;
    virtual void startItem() = 0;
    virtual void encodeUnionIndex(size_t e) = 0;
};

using EncoderPtr = std::shared_ptr<Encoder>;

EncoderPtr binaryEncoder();

}  // namespace avro
