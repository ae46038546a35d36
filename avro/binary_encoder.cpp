/*
 * Encodes values as Avro binary straight into chunks lent by an OutputStream. Everything passes
 * through writeByte or writeRaw, which fill the room between next_ and end_, ask more for another
 * chunk when it runs out, and keep count_ up to date. Call init before writing and flush at the
 * end, since the stream learns only there how much of the last chunk is unused.
 */
#include <cstring>

#include "avro/encoder.h"
#include "avro/exception.h"

namespace avro {

namespace {

class BinaryEncoder : public Encoder {
public:
    void init(OutputStream& os) override {
        out_ = &os;
        next_ = end_ = nullptr;
    }

    void flush() override {
        if (!out_) return;
        // The unused tail is returned before the stream is flushed, so that it is not taken for
        // output. Clearing the pointers makes the next write ask for a new chunk.
        if (end_ != next_) out_->backup(static_cast<size_t>(end_ - next_));
        next_ = end_ = nullptr;
        out_->flush();
    }

    int64_t byteCount() const override { return count_; }

    void encodeNull() override {}
    void encodeBool(bool b) override { writeByte(b ? 1 : 0); }
    // Zig-zag depends on the value and not its width, so an int yields the same bytes as an equal
    // long.
    void encodeInt(int32_t i) override { encodeLong(i); }

    void encodeLong(int64_t l) override {
        // Zig-zag: small magnitudes of either sign become small unsigned values.
        uint64_t z = (static_cast<uint64_t>(l) << 1) ^ static_cast<uint64_t>(l >> 63);
        // Seven bits per byte, lowest first, with the top bit set while more follow: 300 becomes
        // 600, written as D8 04. The cast drops the bits above the low byte.
        while (z >= 0x80) {
            writeByte(static_cast<uint8_t>(z | 0x80));
            z >>= 7;
        }
        writeByte(static_cast<uint8_t>(z));
    }

    void encodeFloat(float f) override {
        uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        for (int i = 0; i < 4; ++i) writeByte(static_cast<uint8_t>(bits >> (8 * i)));
    }

    void encodeDouble(double d) override {
        uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        for (int i = 0; i < 8; ++i) writeByte(static_cast<uint8_t>(bits >> (8 * i)));
    }

    void encodeString(const std::string& s) override {
        encodeBytes(reinterpret_cast<const uint8_t*>(s.data()), s.size());
    }

    void encodeBytes(const uint8_t* bytes, size_t len) override {
        encodeLong(static_cast<int64_t>(len));
        writeRaw(bytes, len);
    }

    void encodeFixed(const uint8_t* bytes, size_t len) override { writeRaw(bytes, len); }
    void encodeEnum(size_t e) override { encodeLong(static_cast<int64_t>(e)); }
    void arrayStart() override {}
    // A block count of 0 closes the array, so an empty array is this single byte.
    void arrayEnd() override { writeByte(0); }
    void mapStart() override {}
    void mapEnd() override { writeByte(0); }

    void setItemCount(size_t count) override {
        // A written 0 would end the array or map early for the reader.
        if (count > 0) encodeLong(static_cast<int64_t>(count));
    }

    void startItem() override {}
    void encodeUnionIndex(size_t e) override { encodeLong(static_cast<int64_t>(e)); }

private:
    void more() {
        if (!out_) throw Exception("Encoder is not initialised");
        uint8_t* data;
        size_t len;
        if (!out_->next(&data, &len) || len == 0) throw Exception("Output stream is full");
        next_ = data;
        end_ = data + len;
    }

    void writeByte(uint8_t b) {
        if (next_ == end_) more();
        *next_++ = b;
        ++count_;
    }

    void writeRaw(const uint8_t* bytes, size_t len) {
        while (len > 0) {
            if (next_ == end_) more();
            const size_t room = static_cast<size_t>(end_ - next_);
            const size_t n = len < room ? len : room;
            // Copies what fits and carries on in the next chunk, so len may exceed any chunk's
            // size.
            std::memcpy(next_, bytes, n);
            next_ += n;
            bytes += n;
            len -= n;
            count_ += static_cast<int64_t>(n);
        }
    }

    OutputStream* out_ = nullptr;
    uint8_t* next_ = nullptr;
    uint8_t* end_ = nullptr;
    int64_t count_ = 0;
};

}  // namespace

EncoderPtr binaryEncoder() { return std::make_shared<BinaryEncoder>(); }

}  // namespace avro
