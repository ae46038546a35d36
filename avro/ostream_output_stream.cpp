#include <ostream>
#include <vector>

#include "avro/exception.h"
#include "avro/stream.h"

namespace avro {

namespace {

class OStreamOutputStream : public OutputStream {
public:
    OStreamOutputStream(std::ostream& out, size_t bufferSize)
        : out_(out), buffer_(bufferSize == 0 ? 1 : bufferSize) {}

    bool next(uint8_t** data, size_t* len) override {
        if (used_ == buffer_.size()) writeBuffer();
        *data = buffer_.data() + used_;
        *len = buffer_.size() - used_;
        lent_ = *len;
        used_ = buffer_.size();
        count_ += lent_;
        return true;
    }

    void backup(size_t len) override {
        if (len > lent_) throw Exception("Cannot back up past the last buffer");
        used_ -= len;
        lent_ -= len;
        count_ -= len;
    }

    uint64_t byteCount() const override { return count_; }

    // Writes the buffered bytes; flushing the std::ostream itself is its owner's decision. A failing ostream
    // keeps its own error state for the owner to see.
    void flush() override { writeBuffer(); }

private:
    void writeBuffer() {
        if (used_ > 0) {
            try {
                out_.write(reinterpret_cast<const char*>(buffer_.data()),
                           static_cast<std::streamsize>(used_));
            } catch (const std::exception& e) {
                throw Exception(std::string("Cannot write output stream: ") + e.what());
            }
        }
        used_ = 0;
        lent_ = 0;
    }

    std::ostream& out_;
    std::vector<uint8_t> buffer_;
    size_t used_ = 0;  // bytes of the buffer written or lent
    size_t lent_ = 0;  // size of the last lent chunk still open to backup
    uint64_t count_ = 0;
};

}  // namespace

OutputStreamPtr ostreamOutputStream(std::ostream& out, size_t bufferSize) {
    return OutputStreamPtr(new OStreamOutputStream(out, bufferSize));
}

}  // namespace avro
