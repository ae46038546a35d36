#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "avro/exception.h"
#include "avro/stream.h"

namespace avro {

namespace {

class FileInputStream : public InputStream {
public:
    FileInputStream(const char* filename, size_t bufferSize) : buffer_(bufferSize == 0 ? 1 : bufferSize) {
        fd_ = ::open(filename, O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) throw Exception(std::string("Cannot open file: ") + std::strerror(errno));
    }
    ~FileInputStream() override { ::close(fd_); }
    FileInputStream(const FileInputStream&) = delete;
    FileInputStream& operator=(const FileInputStream&) = delete;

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
        while (true) {
            const ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
            if (n > 0) {
                filled_ = available_ = static_cast<size_t>(n);
                return true;
            }
            if (n == 0) return false;
            if (errno != EINTR) throw Exception(std::string("Cannot read file: ") + std::strerror(errno));
        }
    }

    int fd_ = -1;
    std::vector<uint8_t> buffer_;
    size_t filled_ = 0;     // bytes in the buffer from the last read
    size_t available_ = 0;  // of those, bytes not yet handed out
    size_t count_ = 0;
};

}  // namespace

InputStreamPtr fileInputStream(const char* filename, size_t bufferSize) {
    return InputStreamPtr(new FileInputStream(filename, bufferSize));
}

}  // namespace avro
