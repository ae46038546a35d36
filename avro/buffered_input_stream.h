#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "avro/stream.h"

namespace avro {

// An input stream that lends chunks of its own buffer; a subclass only says how the buffer is refilled.
class BufferedInputStream : public InputStream {
public:
    BufferedInputStream(const BufferedInputStream&) = delete;
    BufferedInputStream& operator=(const BufferedInputStream&) = delete;

    bool next(const uint8_t** data, size_t* len) override;
    void backup(size_t len) override;
    void skip(size_t len) override;
    size_t byteCount() const override;

protected:
    // A size of 0 is taken as 1.
    explicit BufferedInputStream(size_t bufferSize);

    // Reads into data[0, size) and returns how many bytes it got, at least one; 0 at end of input.
    virtual size_t read(uint8_t* data, size_t size) = 0;

private:
    std::vector<uint8_t> buffer_;
    size_t filled_ = 0;     // bytes in the buffer from the last read
    size_t available_ = 0;  // of those, bytes not yet handed out
    size_t lent_ = 0;       // size of the latest chunk still open to backup
    size_t count_ = 0;
};

}  // namespace avro
