/*
 * Decodes Avro binary data pulled from an InputStream in borrowed chunks. After init, next_ and
 * end_ mark the unread part of the current chunk. Single bytes go through readByte, longer runs
 * through readInto or skipRaw, and these fetch another chunk with more when the current one is
 * used up, so a value may straddle chunks. Lengths, counts and indexes are all varints decoded by
 * readVarint and zigzag. Because chunks are taken whole, call drain before anything else reads on
 * from the same stream.
 */
#include <cstring>
#include <limits>

#include "avro/decoder.h"
#include "avro/exception.h"

namespace avro {

namespace {

// Every length and count comes from the peer: each is bounded before use, and content is taken chunk by chunk
// as the stream delivers it, so nothing is allocated for bytes that never arrived.
class BinaryDecoder : public Decoder {
public:
    // Unread bytes of an earlier stream are dropped here, not given back; call drain first to keep
    // them.
    void init(InputStream& is) override {
        in_ = &is;
        next_ = end_ = nullptr;
    }

    void decodeNull() override {}

    bool decodeBool() override {
        const uint8_t b = readByte();
        if (b > 1) throw Exception("Invalid boolean value: " + std::to_string(b));
        return b == 1;
    }

    int32_t decodeInt() override {
        // Five groups can carry 35 bits, so the range is checked after zigzag. FE FF FF FF 0F
        // gives 4294967294 and passes as 2147483647; 80 80 80 80 10 gives 4294967296, hence
        // 2147483648, and throws.
        const int64_t v = zigzag(readVarint(5));
        if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
            throw Exception("Value out of range for int: " + std::to_string(v));
        return static_cast<int32_t>(v);
    }

    int64_t decodeLong() override { return zigzag(readVarint(10)); }

    float decodeFloat() override {
        uint8_t raw[4];
        readRaw(raw, sizeof raw);
        uint32_t bits = 0;
        // The low byte comes first, so folding from the last byte down gives the same bits on any
        // host: 00 00 80 3F becomes 0x3F800000, which is 1.0f.
        for (int i = 3; i >= 0; --i) bits = (bits << 8) | raw[i];
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }

    double decodeDouble() override {
        uint8_t raw[8];
        readRaw(raw, sizeof raw);
        uint64_t bits = 0;
        for (int i = 7; i >= 0; --i) bits = (bits << 8) | raw[i];
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }

    void decodeString(std::string& value) override {
        const size_t len = decodeLength();
        // Cleared only after the length is accepted. If the stream ends midway, value keeps the
        // part that arrived.
        value.clear();
        readInto(len,
                 [&value](const uint8_t* p, size_t n) { value.append(reinterpret_cast<const char*>(p), n); });
    }

    void skipString() override { skipRaw(decodeLength()); }

    void decodeBytes(std::vector<uint8_t>& value) override {
        const size_t len = decodeLength();
        value.clear();
        readInto(len, [&value](const uint8_t* p, size_t n) { value.insert(value.end(), p, p + n); });
    }

    void skipBytes() override { skipRaw(decodeLength()); }

    void decodeFixed(size_t n, std::vector<uint8_t>& value) override {
        value.clear();
        readInto(n, [&value](const uint8_t* p, size_t k) { value.insert(value.end(), p, p + k); });
    }

    void skipFixed(size_t n) override { skipRaw(n); }

    // Enum positions and union indexes are handed on as read; their readers check them, and a negative value
    // becomes a huge index that no reader accepts.
    size_t decodeEnum() override { return static_cast<size_t>(decodeLong()); }
    size_t arrayStart() override { return blockCount(); }
    size_t arrayNext() override { return blockCount(); }
    size_t skipArray() override { return skipBlocks(); }
    size_t mapStart() override { return blockCount(); }
    size_t mapNext() override { return blockCount(); }
    size_t skipMap() override { return skipBlocks(); }
    size_t decodeUnionIndex() override { return static_cast<size_t>(decodeLong()); }

    void drain() override {
        // With 40 bytes of a 100-byte chunk consumed, 60 go back. The pointers are then cleared so
        // those bytes are not read here as well; the stream stays attached.
        if (in_ && end_ != next_) in_->backup(static_cast<size_t>(end_ - next_));
        next_ = end_ = nullptr;
    }

private:
    // The lowest bit carries the sign: 3 gives 1 ^ -1 = -2, and 4 gives 2 ^ 0 = 2.
    static int64_t zigzag(uint64_t z) { return static_cast<int64_t>(z >> 1) ^ -static_cast<int64_t>(z & 1); }

    void more() {
        if (!in_) throw Exception("Decoder is not initialised");
        const uint8_t* data;
        size_t len;
        // An empty chunk counts as the end, because readByte dereferences next_ right after this
        // call.
        if (!in_->next(&data, &len) || len == 0) throw Exception("EOF reached");
        next_ = data;
        end_ = data + len;
    }

    uint8_t readByte() {
        if (next_ == end_) more();
        return *next_++;
    }

    // At most maxBytes groups of 7 bits; the last group may only hold the bits the type has left.
    uint64_t readVarint(int maxBytes) {
        // Groups arrive lowest first: D8 04 gives 0x58 + (4 << 7) = 600, which zigzag turns into
        // 300.
        uint64_t value = 0;
        for (int i = 0; i < maxBytes; ++i) {
            const uint8_t b = readByte();
            const int shift = 7 * i;
            // Only the tenth byte reaches shift 63, where bit 0 alone still fits; higher bits
            // would be lost silently. A continuation bit there passes this test but ends in the
            // throw below the loop.
            if (shift == 63 && (b & 0x7E) != 0) throw Exception("Invalid varint: more than 64 bits");
            value |= static_cast<uint64_t>(b & 0x7F) << shift;
            if ((b & 0x80) == 0) return value;
        }
        throw Exception("Invalid varint: longer than " + std::to_string(maxBytes) + " bytes");
    }

    size_t decodeLength() {
        const int64_t len = decodeLong();
        if (len < 0) throw Exception("Invalid negative length: " + std::to_string(len));
        if (static_cast<uint64_t>(len) > kMaxBinaryLength)
            throw Exception("Length " + std::to_string(len) + " exceeds the limit of " +
                            std::to_string(kMaxBinaryLength) + " bytes");
        return static_cast<size_t>(len);
    }

    // A negative block count announces the block's byte size after it.
    size_t blockCount() {
        const int64_t count = decodeLong();
        if (count >= 0) return checkedCount(static_cast<uint64_t>(count));
        // Adding 1 before negating avoids overflow on the smallest int64_t. A count of -3 gives 2
        // + 1 = 3; the smallest value gives 2^63, which checkedCount refuses.
        const size_t items = checkedCount(static_cast<uint64_t>(-(count + 1)) + 1);
        decodeBlockSize();
        return items;
    }

    int64_t decodeBlockSize() {
        const int64_t size = decodeLong();
        if (size < 0) throw Exception("Invalid negative block size: " + std::to_string(size));
        return size;
    }

    static size_t checkedCount(uint64_t count) {
        if (count > kMaxBinaryLength)
            throw Exception("Block count " + std::to_string(count) + " exceeds the limit of " +
                            std::to_string(kMaxBinaryLength));
        return static_cast<size_t>(count);
    }

    // Skips blocks whose byte size is known; returns the item count of the first block that must be skipped
    // item by item (0 when the whole array or map is done).
    size_t skipBlocks() {
        while (true) {
            const int64_t count = decodeLong();
            if (count == 0) return 0;
            if (count > 0) return checkedCount(static_cast<uint64_t>(count));
            // The size is not held to kMaxBinaryLength, since skipped bytes are never stored; one
            // that is too large ends in the EOF exception.
            skipRaw(static_cast<uint64_t>(decodeBlockSize()));
        }
    }

    template <typename Sink>
    void readInto(size_t len, Sink sink) {
        // A length of 0 asks for no chunk, so an empty value at the very end of the input still
        // decodes.
        while (len > 0) {
            if (next_ == end_) more();
            const size_t avail = static_cast<size_t>(end_ - next_);
            const size_t n = len < avail ? len : avail;
            // The sink must copy what it needs, as the chunk belongs to the stream and may be
            // overwritten by the next fetch.
            sink(next_, n);
            next_ += n;
            len -= n;
        }
    }

    void readRaw(uint8_t* out, size_t len) {
        readInto(len, [&out](const uint8_t* p, size_t n) {
            std::memcpy(out, p, n);
            out += n;
        });
    }

    void skipRaw(uint64_t len) {
        while (len > 0) {
            if (next_ == end_) more();
            const uint64_t avail = static_cast<uint64_t>(end_ - next_);
            const uint64_t n = len < avail ? len : avail;
            next_ += n;
            len -= n;
        }
    }

    InputStream* in_ = nullptr;
    const uint8_t* next_ = nullptr;
    const uint8_t* end_ = nullptr;
};

}  // namespace

DecoderPtr binaryDecoder() { return std::make_shared<BinaryDecoder>(); }

}  // namespace avro
