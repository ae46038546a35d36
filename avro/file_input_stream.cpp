/*
 * Feeds a file to BufferedInputStream through a POSIX descriptor that the object opens and closes
 * itself.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "avro/buffered_input_stream.h"
#include "avro/exception.h"
#include "avro/stream.h"

namespace avro {

namespace {

class FileInputStream : public BufferedInputStream {
public:
    FileInputStream(const char* filename, size_t bufferSize) : BufferedInputStream(bufferSize) {
        fd_ = ::open(filename, O_RDONLY | O_CLOEXEC);
        // Throwing here skips the destructor, so close never sees the failed descriptor.
        if (fd_ < 0) throw Exception(std::string("Cannot open file: ") + std::strerror(errno));
    }
    ~FileInputStream() override { ::close(fd_); }

private:
    size_t read(uint8_t* data, size_t size) override {
        while (true) {
            const ssize_t n = ::read(fd_, data, size);
            if (n >= 0) return static_cast<size_t>(n);
            // A signal may interrupt a read before any data arrives; that is retried, while other
            // errors throw. A result of 0 is end of file.
            if (errno != EINTR) throw Exception(std::string("Cannot read file: ") + std::strerror(errno));
        }
    }

    int fd_ = -1;
};

}  // namespace

InputStreamPtr fileInputStream(const char* filename, size_t bufferSize) {
    return InputStreamPtr(new FileInputStream(filename, bufferSize));
}

}  // namespace avro
