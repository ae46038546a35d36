#include <istream>
#include <vector>

#include "avro/exception.h"
#include "avro/stream.h"

namespace avro {

namespace {

// Takes from the std::istream only what it hands out: one blocking byte, then whatever the stream already
// holds, up to the chunk size. Waiting for a full chunk would block on a socket whose peer sent less.
class IStreamInputStream : public InputStream {
public:
    IStreamInputStream(std::istream& in, size_t bufferSize)
        : in_(in), buffer_(bufferSize == 0 ? 1 : bufferSize) {}

    bool next(const uint8_t** data, size_t* len) override {
        if (available_ == 0 && !fill()) return false;
        *data = buffer_.data() + (filled_ - available_);
        *len = available_;
        count_ += available_;
        available_ = 0;
        return true;
    }

    void backup(size_t len) override {
        if (len > filled_ - available_) throw Exception("Cannot back up past the last chunk");
        available_ += len;
        count_ -= len;
    }

    void skip(size_t len) override {
        const uint8_t* data;
        size_t n;
        while (len > 0 && next(&data, &n)) {
            const size_t used = n < len ? n : len;
            backup(n - used);
            len -= used;
        }
    }

    size_t byteCount() const override { return count_; }

private:
    bool fill() {
        try {
            char* target = reinterpret_cast<char*>(buffer_.data());
            if (!in_.read(target, 1)) return false;
            size_t got = 1;
            if (buffer_.size() > 1) {
                const std::streamsize more =
                    in_.readsome(target + 1, static_cast<std::streamsize>(buffer_.size() - 1));
                if (more > 0) got += static_cast<size_t>(more);
            }
            filled_ = available_ = got;
            return true;
        } catch (const std::exception& e) {
            throw Exception(std::string("Cannot read input stream: ") + e.what());
        }
    }

    std::istream& in_;
    std::vector<uint8_t> buffer_;
    size_t filled_ = 0;
    size_t available_ = 0;
    size_t count_ = 0;
};

}  // namespace

InputStreamPtr istreamInputStream(std::istream& in, size_t bufferSize) {
    return InputStreamPtr(new IStreamInputStream(in, bufferSize));
}

}  // namespace avro
