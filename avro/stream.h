#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>

namespace avro {

// Pull-style byte source: next() lends a chunk owned by the stream, backup() returns the unused tail of the
// last chunk.
class InputStream {
public:
    virtual ~InputStream() = default;
    // False at end of stream. Otherwise *data/*len describe at least one byte.
    virtual bool next(const uint8_t** data, size_t* len) = 0;
    // Gives back the last `len` bytes of the chunk returned by the latest next().
    virtual void backup(size_t len) = 0;
    virtual void skip(size_t len) = 0;
    virtual size_t byteCount() const = 0;
};

// Push-style byte sink: next() lends a writable buffer, backup() returns what was not written, flush() hands
// every written byte on to the underlying target.
class OutputStream {
public:
    virtual ~OutputStream() = default;
    virtual bool next(uint8_t** data, size_t* len) = 0;
    virtual void backup(size_t len) = 0;
    virtual uint64_t byteCount() const = 0;
    virtual void flush() = 0;
};

using InputStreamPtr = std::unique_ptr<InputStream>;
using OutputStreamPtr = std::unique_ptr<OutputStream>;

// Throws Exception("Cannot open file: " + strerror(errno)) when the file cannot be opened.
InputStreamPtr fileInputStream(const char* filename, size_t bufferSize = 8192);
// Reads from `in` at most `bufferSize` bytes at a time; with a size of 1 it never takes a byte from `in`
// beyond the last one the decoder asked for.
InputStreamPtr istreamInputStream(std::istream& in, size_t bufferSize = 8192);
// Buffers up to `bufferSize` bytes; flush() writes them to `out` (it does not flush `out` itself).
OutputStreamPtr ostreamOutputStream(std::ostream& out, size_t bufferSize = 8192);
// In-memory streams, used by tests and by code that already holds the bytes.
InputStreamPtr memoryInputStream(const uint8_t* data, size_t len);
OutputStreamPtr memoryOutputStream(size_t chunkSize = 4096);
// Copies what a memory output stream holds (what was written and not backed up).
std::unique_ptr<InputStream> memoryInputStream(const OutputStream& source);

}  // namespace avro
