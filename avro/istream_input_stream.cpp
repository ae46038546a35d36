#include <exception>
#include <istream>
#include <string>

#include "avro/buffered_input_stream.h"
#include "avro/exception.h"
#include "avro/stream.h"

namespace avro {

namespace {

// Takes from the std::istream only what it hands out: one blocking byte, then whatever the stream already
// holds, up to the chunk size. Waiting for a full chunk would block on a socket whose peer sent less.
class IStreamInputStream : public BufferedInputStream {
public:
    IStreamInputStream(std::istream& in, size_t bufferSize) : BufferedInputStream(bufferSize), in_(in) {}

private:
    size_t read(uint8_t* data, size_t size) override {
        try {
            char* target = reinterpret_cast<char*>(data);
            if (!in_.read(target, 1)) return 0;
            size_t got = 1;
            if (size > 1) {
                const std::streamsize more = in_.readsome(target + 1, static_cast<std::streamsize>(size - 1));
                if (more > 0) got += static_cast<size_t>(more);
            }
            return got;
        } catch (const std::exception& e) {
            throw Exception(std::string("Cannot read input stream: ") + e.what());
        }
    }

    std::istream& in_;
};

}  // namespace

InputStreamPtr istreamInputStream(std::istream& in, size_t bufferSize) {
    return InputStreamPtr(new IStreamInputStream(in, bufferSize));
}

}  // namespace avro
