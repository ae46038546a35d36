/*
 * Lends its buffer out in chunks and refills it through read only when nothing is left to hand
 * out. A chunk stays valid until the next refill.
 */
#include "avro/buffered_input_stream.h"

#include "avro/exception.h"

namespace avro {

// An empty buffer would make read return 0, which means end of input.
BufferedInputStream::BufferedInputStream(size_t bufferSize) : buffer_(bufferSize == 0 ? 1 : bufferSize) {}

bool BufferedInputStream::next(const uint8_t** data, size_t* len) {
    if (available_ == 0) {
        const size_t got = read(buffer_.data(), buffer_.size());
        if (got == 0) return false;
        filled_ = available_ = got;
    }
    *data = buffer_.data() + (filled_ - available_);
    *len = available_;
    count_ += available_;
    lent_ = available_;
    available_ = 0;
    return true;
}

void BufferedInputStream::backup(size_t len) {
    if (len > lent_) throw Exception("Cannot back up past the last chunk");
    // After a 100-byte chunk, backup(30) makes next lend the last 30 bytes again.
    available_ += len;
    lent_ -= len;
    count_ -= len;
}

void BufferedInputStream::skip(size_t len) {
    const uint8_t* data;
    size_t n;
    while (len > 0 && next(&data, &n)) {
        const size_t used = n < len ? n : len;
        backup(n - used);
        len -= used;
    }
    // What was skipped is not the caller's chunk to give back.
    lent_ = 0;
}

size_t BufferedInputStream::byteCount() const { return count_; }

}  // namespace avro
