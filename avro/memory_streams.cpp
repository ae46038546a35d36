/*
 * Implements the byte streams over memory. The input side lends all the remaining bytes as one
 * chunk; the output side grows a vector by one chunk per next() and counts the chunk as written
 * until backup() trims it. Both remember how much of the last chunk can still be returned and
 * throw when asked for more. An output stream's content can be read back through an input stream
 * that holds its own copy.
 */
#include <vector>

#include "avro/exception.h"
#include "avro/stream.h"

namespace avro {

namespace {

// Reads a caller-owned buffer in one chunk.
class MemoryInputStream : public InputStream {
public:
    // The bytes are not copied, so the caller's buffer must outlive the stream.
    MemoryInputStream(const uint8_t* data, size_t len) : data_(data), size_(len) {}

    bool next(const uint8_t** data, size_t* len) override {
        if (position_ == size_) return false;
        *data = data_ + position_;
        *len = size_ - position_;
        last_ = *len;
        position_ = size_;
        return true;
    }

    void backup(size_t len) override {
        if (len > last_) throw Exception("Cannot back up past the last chunk");
        // After a chunk of 10 bytes, backup(4) leaves position_ and last_ at 6, and the next chunk
        // is those 4 bytes again.
        position_ -= len;
        last_ -= len;
    }

    void skip(size_t len) override {
        // Stops at the end of the buffer; comparing with what remains avoids overflow in position_
        // + len.
        position_ += len < size_ - position_ ? len : size_ - position_;
        // Skipped bytes were not lent, so a backup() of one or more bytes is refused until the
        // next chunk.
        last_ = 0;
    }

    size_t byteCount() const override { return position_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t position_ = 0;
    size_t last_ = 0;
};

// A memory input stream that owns its copy of the bytes.
class OwningMemoryInputStream : public InputStream {
public:
    explicit OwningMemoryInputStream(std::vector<uint8_t> bytes)
        : bytes_(std::move(bytes)), view_(bytes_.data(), bytes_.size()) {}
    bool next(const uint8_t** data, size_t* len) override { return view_.next(data, len); }
    void backup(size_t len) override { view_.backup(len); }
    void skip(size_t len) override { view_.skip(len); }
    size_t byteCount() const override { return view_.byteCount(); }

private:
    // Must stay declared before view_, which is built from its data pointer.
    std::vector<uint8_t> bytes_;
    MemoryInputStream view_;
};

class MemoryOutputStream : public OutputStream {
public:
    // A size of 0 becomes 1, as next() would otherwise lend an empty buffer.
    explicit MemoryOutputStream(size_t chunkSize) : chunkSize_(chunkSize == 0 ? 1 : chunkSize) {}

    bool next(uint8_t** data, size_t* len) override {
        // Growing may reallocate, which invalidates pointers lent earlier.
        bytes_.resize(bytes_.size() + chunkSize_);
        *data = bytes_.data() + bytes_.size() - chunkSize_;
        *len = chunkSize_;
        lent_ = chunkSize_;
        return true;
    }

    void backup(size_t len) override {
        if (len > lent_) throw Exception("Cannot back up past the last buffer");
        // With 4096 bytes lent and 100 used, backup(3996) leaves just the 100 in the vector.
        bytes_.resize(bytes_.size() - len);
        lent_ -= len;
    }

    uint64_t byteCount() const override { return bytes_.size(); }
    void flush() override {}

    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    size_t chunkSize_;
    std::vector<uint8_t> bytes_;
    size_t lent_ = 0;
};

}  // namespace

InputStreamPtr memoryInputStream(const uint8_t* data, size_t len) {
    return InputStreamPtr(new MemoryInputStream(data, len));
}

OutputStreamPtr memoryOutputStream(size_t chunkSize) {
    return OutputStreamPtr(new MemoryOutputStream(chunkSize));
}

std::unique_ptr<InputStream> memoryInputStream(const OutputStream& source) {
    const auto* memory = dynamic_cast<const MemoryOutputStream*>(&source);
    if (!memory) throw Exception("Not a memory output stream");
    return InputStreamPtr(new OwningMemoryInputStream(memory->bytes()));
}

}  // namespace avro
