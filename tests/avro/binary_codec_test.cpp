/*
 * Checks the Avro binary codec against hand-written bytes, in both directions and on input that
 * must be refused. The table tests go through two helpers: encoded runs a writer over an
 * ostream-backed stream and returns the bytes, and decoded runs a reader over bytes in memory and
 * returns its result. Failures surface as exceptions, which error_of turns into text.
 * write_request, read_request and kRequest describe one message three ways and have to change
 * together. The later tests build streams by hand, because they look at what has been consumed,
 * given back or buffered.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "avro/decoder.h"
#include "avro/encoder.h"
#include "avro/exception.h"
#include "avro/specific.h"
#include "avro/stream.h"
#include "tests/avro/allocation_probe.h"
#include "tests/avro/avro_error.h"

using avro_test::error_of;

namespace {

using Bytes = std::vector<uint8_t>;

// Encodes through an ostream-backed stream as the transport does, and returns what reached the ostream.
Bytes encoded(const std::function<void(avro::Encoder&)>& write, size_t buffer = 8192) {
    std::ostringstream os;
    avro::OutputStreamPtr out = avro::ostreamOutputStream(os, buffer);
    avro::EncoderPtr e = avro::binaryEncoder();
    e->init(*out);
    write(*e);
    // Bytes may still sit in a buffer at this point; reading os before the flush could miss the
    // tail of the value.
    e->flush();
    const std::string s = os.str();
    return Bytes(s.begin(), s.end());
}

// Callers name T themselves, since it cannot be deduced from a lambda passed for a std::function.
// An exception from read passes through to the caller, which is how the rejection tests see it.
// Bytes left over after read are not an error: the first reader in BlocksWithByteSize stops before
// a trailing 0x08.
template <typename T>
T decoded(const Bytes& bytes, const std::function<T(avro::Decoder&)>& read) {
    avro::InputStreamPtr in = avro::memoryInputStream(bytes.data(), bytes.size());
    avro::DecoderPtr d = avro::binaryDecoder();
    d->init(*in);
    return read(*d);
}

Bytes with_length(Bytes prefix, size_t n, uint8_t fill) {
    prefix.insert(prefix.end(), n, fill);
    return prefix;
}

Bytes repeated(size_t n, uint8_t fill, const Bytes& tail) {
    Bytes b(n, fill);
    b.insert(b.end(), tail.begin(), tail.end());
    return b;
}

// The read request of the transport's worked example: a read of 4 bytes at 0xA4000000 with tag 7.
void write_request(avro::Encoder& e) {
    const uint8_t address[8] = {0x00, 0x00, 0x00, 0xA4, 0, 0, 0, 0};
    const uint8_t reserved[8] = {};
    const uint8_t tag[4] = {7, 0, 0, 0};
    e.encodeUnionIndex(0);
    e.encodeEnum(0);
    e.encodeFixed(address, 8);
    e.encodeBytes(Bytes{});
    e.encodeBytes(Bytes{0, 0, 0, 0});
    e.encodeFixed(reserved, 8);
    e.encodeFixed(tag, 4);
}

struct Request {
    size_t branch, command;
    Bytes address, byte_enable, data, reserved, tag;
};

// The binary form carries no field names or type marks, so these calls have to repeat the order
// and the fixed sizes of write_request; one call out of place shifts the meaning of the bytes
// after it.
Request read_request(avro::Decoder& d) {
    Request r;
    r.branch = d.decodeUnionIndex();
    r.command = d.decodeEnum();
    d.decodeFixed(8, r.address);
    d.decodeBytes(r.byte_enable);
    d.decodeBytes(r.data);
    d.decodeFixed(8, r.reserved);
    d.decodeFixed(4, r.tag);
    return r;
}

// By offset: branch at 0, command at 1, address at 2 to 9, the empty byte_enable at 10, the data
// length at 11 with its four bytes at 12 to 15, reserved at 16 to 23 and the tag at 24 to 27, 28
// bytes in total.
const Bytes kRequest = {0x00, 0x00, 0x00, 0x00, 0x00, 0xA4, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00,
                        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00};

}  // namespace

TEST(BinaryCodec, LongsAndIntsAgainstLiteralBytes) {
    struct Case {
        int64_t value;
        Bytes bytes;
    };
    // A value n is stored as zig-zag, 2n for n >= 0 and -2n - 1 below zero, then cut into groups
    // of seven bits, lowest first, with the top bit set on each group but the last. Many rows sit
    // where the length changes: 63 gives 126, the one byte 0x7E, while 64 gives 128, the two bytes
    // 0x80 0x01. INT64_MIN gives 2^64 - 1, which needs ten bytes.
    const Case longs[] = {
        {0, {0x00}},
        {-1, {0x01}},
        {1, {0x02}},
        {-64, {0x7F}},
        {63, {0x7E}},
        {64, {0x80, 0x01}},
        {100, {0xC8, 0x01}},
        {-65, {0x81, 0x01}},
        {8191, {0xFE, 0x7F}},
        {-8193, {0x81, 0x80, 0x01}},
        {INT32_MAX, {0xFE, 0xFF, 0xFF, 0xFF, 0x0F}},
        {INT32_MIN, {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}},
        {INT64_MAX, {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}},
        {INT64_MIN, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}},
    };
    for (const Case& c : longs) {
        EXPECT_EQ(encoded([&](avro::Encoder& e) { e.encodeLong(c.value); }), c.bytes) << c.value;
        EXPECT_EQ(decoded<int64_t>(c.bytes, [](avro::Decoder& d) { return d.decodeLong(); }), c.value)
            << c.value;
        // int and long share one encoding, so the same bytes serve for both; the range check comes
        // first because the cast would change a value outside int32_t.
        if (c.value >= INT32_MIN && c.value <= INT32_MAX) {
            const auto i = static_cast<int32_t>(c.value);
            EXPECT_EQ(encoded([&](avro::Encoder& e) { e.encodeInt(i); }), c.bytes) << c.value;
            EXPECT_EQ(decoded<int32_t>(c.bytes, [](avro::Decoder& d) { return d.decodeInt(); }), i)
                << c.value;
        }
    }
}

TEST(BinaryCodec, OtherTypesAgainstLiteralBytes) {
    struct Case {
        const char* name;
        std::function<void(avro::Encoder&)> write;
        std::function<void(avro::Decoder&)> read_and_check;
        Bytes bytes;
    };
    // The bytes of a row are the expected encoding and also the input of read_and_check.
    // Floating-point values are little-endian IEEE 754: 1.0f is 0x3F800000, hence 00 00 80 3F.
    // Containers are blocks of a count and that many items, closed by a zero count, so [1, -1]
    // becomes 04, then 02 01, then 00. Bytes and strings carry their length in front: 100 is 200
    // in zig-zag, written C8 01.
    const Case cases[] = {
        {"booleans",
         [](avro::Encoder& e) { e.encodeBool(false), e.encodeBool(true); },
         [](avro::Decoder& d) {
             EXPECT_FALSE(d.decodeBool());
             EXPECT_TRUE(d.decodeBool());
         },
         {0x00, 0x01}},
        {"float and double",
         [](avro::Encoder& e) { e.encodeFloat(1.0f), e.encodeDouble(-2.0); },
         [](avro::Decoder& d) {
             EXPECT_EQ(d.decodeFloat(), 1.0f);
             EXPECT_EQ(d.decodeDouble(), -2.0);
         },
         {0x00, 0x00, 0x80, 0x3F, 0, 0, 0, 0, 0, 0, 0x00, 0xC0}},
        {"string",
         [](avro::Encoder& e) { e.encodeString("foo"); },
         [](avro::Decoder& d) { EXPECT_EQ(d.decodeString(), "foo"); },
         {0x06, 'f', 'o', 'o'}},
        {"empty bytes",
         [](avro::Encoder& e) { e.encodeBytes(Bytes{}); },
         [](avro::Decoder& d) {
             // Starting with one element shows that decodeBytes replaces the old content rather
             // than adding to it.
             Bytes b{1};
             d.decodeBytes(b);
             EXPECT_TRUE(b.empty());
         },
         {0x00}},
        {"63 bytes", [](avro::Encoder& e) { e.encodeBytes(Bytes(63, 0xAB)); },
         [](avro::Decoder& d) {
             Bytes b;
             d.decodeBytes(b);
             EXPECT_EQ(b, Bytes(63, 0xAB));
         },
         with_length({0x7E}, 63, 0xAB)},
        {"64 bytes", [](avro::Encoder& e) { e.encodeBytes(Bytes(64, 0xCD)); },
         [](avro::Decoder& d) {
             Bytes b;
             d.decodeBytes(b);
             EXPECT_EQ(b, Bytes(64, 0xCD));
         },
         with_length({0x80, 0x01}, 64, 0xCD)},
        {"100 bytes", [](avro::Encoder& e) { e.encodeBytes(Bytes(100, 0x11)); },
         [](avro::Decoder& d) {
             Bytes b;
             d.decodeBytes(b);
             EXPECT_EQ(b, Bytes(100, 0x11));
         },
         with_length({0xC8, 0x01}, 100, 0x11)},
        {"enum and union index",
         [](avro::Encoder& e) { e.encodeEnum(1), e.encodeUnionIndex(2); },
         [](avro::Decoder& d) {
             EXPECT_EQ(d.decodeEnum(), 1u);
             EXPECT_EQ(d.decodeUnionIndex(), 2u);
         },
         {0x02, 0x04}},
        {"array of longs",
         [](avro::Encoder& e) {
             avro::encode(e, std::vector<int64_t>{1, -1});
         },
         [](avro::Decoder& d) {
             std::vector<int64_t> v;
             avro::decode(d, v);
             EXPECT_EQ(v, (std::vector<int64_t>{1, -1}));
         },
         {0x04, 0x02, 0x01, 0x00}},
        {"empty array and map",
         [](avro::Encoder& e) {
             avro::encode(e, std::vector<int32_t>{});
             avro::encode(e, std::map<std::string, int32_t>{});
         },
         [](avro::Decoder& d) {
             std::vector<int32_t> v{1};
             std::map<std::string, int32_t> m{{"x", 1}};
             avro::decode(d, v);
             avro::decode(d, m);
             EXPECT_TRUE(v.empty());
             EXPECT_TRUE(m.empty());
         },
         {0x00, 0x00}},
        {"map",
         [](avro::Encoder& e) {
             avro::encode(e, std::map<std::string, int32_t>{{"a", 1}});
         },
         [](avro::Decoder& d) {
             std::map<std::string, int32_t> m;
             avro::decode(d, m);
             EXPECT_EQ(m, (std::map<std::string, int32_t>{{"a", 1}}));
         },
         {0x02, 0x02, 'a', 0x02, 0x00}},
        {"request message", write_request,
         [](avro::Decoder& d) {
             const Request r = read_request(d);
             EXPECT_EQ(r.branch, 0u);
             EXPECT_EQ(r.address, (Bytes{0, 0, 0, 0xA4, 0, 0, 0, 0}));
             EXPECT_TRUE(r.byte_enable.empty());
             EXPECT_EQ(r.data, Bytes(4, 0));
             EXPECT_EQ(r.tag, (Bytes{7, 0, 0, 0}));
         },
         kRequest},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(encoded(c.write), c.bytes) << c.name;
        SCOPED_TRACE(c.name);
        decoded<int>(c.bytes, [&](avro::Decoder& d) {
            c.read_and_check(d);
            return 0;
        });
    }
}

// Blocks with a negative count carry their byte size, so a reader may skip them whole.
TEST(BinaryCodec, BlocksWithByteSize) {
    // 0x03 is the count -2, whose sign announces that a byte size follows, here 0x04 for 2 bytes.
    // The next two bytes are the items 1 and 2, 0x02 0x06 is a plain block holding 3, and 0x00
    // ends the array. The last 0x08 is a separate long, 4, which shows where the reader stopped.
    const Bytes bytes = {0x03, 0x04, 0x02, 0x04,
                         0x02, 0x06, 0x00, 0x08};  // [1, 2] as -2 items of 2 bytes, [3]
    std::vector<int64_t> v;
    decoded<int>(bytes, [&](avro::Decoder& d) {
        avro::decode(d, v);
        return 0;
    });
    EXPECT_EQ(v, (std::vector<int64_t>{1, 2, 3}));
    decoded<int>(bytes, [](avro::Decoder& d) {
        EXPECT_EQ(d.skipArray(), 1u);  // the sized block is skipped, the next one is left to the reader
        EXPECT_EQ(d.decodeLong(), 3);
        EXPECT_EQ(d.arrayNext(), 0u);
        EXPECT_EQ(d.decodeLong(), 4);
        return 0;
    });
}

TEST(BinaryCodec, RejectionTable) {
    struct Case {
        const char* name;
        Bytes bytes;
        std::function<void(avro::Decoder&)> read;
        const char* error;
    };
    auto long_read = [](avro::Decoder& d) { d.decodeLong(); };
    auto int_read = [](avro::Decoder& d) { d.decodeInt(); };
    auto bytes_read = [](avro::Decoder& d) {
        Bytes b;
        d.decodeBytes(b);
    };
    auto string_read = [](avro::Decoder& d) { d.decodeString(); };
    auto array_read = [](avro::Decoder& d) {
        std::vector<int64_t> v;
        avro::decode(d, v);
    };
    // A long has at most ten varint bytes, and the tenth has room for bit 63 alone, so a tenth
    // byte of 0x02 is already too much. 0x80 0x80 0x80 0x80 0x10 is 2^32 before zig-zag decoding
    // and 2^31 after it: one above INT32_MAX as an int, 2 GiB as a length. The most negative block
    // count has no positive counterpart in 64 bits, so negating it cannot give an item count.
    const Case cases[] = {
        {"long of 11 bytes", repeated(10, 0x80, {0x00}), long_read, "Invalid varint"},
        {"long past 64 bits",
         {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x02},
         long_read,
         "Invalid varint"},
        {"int of 6 bytes", {0x80, 0x80, 0x80, 0x80, 0x80, 0x00}, int_read, "Invalid varint"},
        {"int above range", {0x80, 0x80, 0x80, 0x80, 0x10}, int_read, "out of range for int"},
        {"boolean 2", {0x02}, [](avro::Decoder& d) { d.decodeBool(); }, "Invalid boolean"},
        {"negative bytes length", {0x01, 0x00}, bytes_read, "negative length"},
        {"negative string length", {0x03}, string_read, "negative length"},
        {"2 GiB bytes length",
         {0x80, 0x80, 0x80, 0x80, 0x10, 'a', 'b', 'c'},
         bytes_read,
         "exceeds the limit"},
        {"2 GiB string length", {0x80, 0x80, 0x80, 0x80, 0x10, 'a'}, string_read, "exceeds the limit"},
        {"huge block count", {0x80, 0x80, 0x80, 0x80, 0x10, 0x02}, array_read, "exceeds the limit"},
        {"most negative block count", repeated(9, 0xFF, {0x01}), array_read, "exceeds the limit"},
        {"negative block size", {0x03, 0x01, 0x02}, array_read, "negative block size"},
        {"bytes cut short", {0x08, 1, 2}, bytes_read, "EOF reached"},
        {"empty input", {}, long_read, "EOF reached"},
        {"fixed cut short", {1, 2, 3}, [](avro::Decoder& d) { d.skipFixed(4); }, "EOF reached"},
        {"double cut short",
         {1, 2, 3, 4, 5, 6, 7},
         [](avro::Decoder& d) { d.decodeDouble(); },
         "EOF reached"},
    };
    for (const Case& c : cases) {
        const std::string error =
            error_of([&] { decoded<int>(c.bytes, [&](avro::Decoder& d) { return c.read(d), 0; }); });
        // Input that is wrongly accepted gives an empty string, which contains none of the
        // expected texts, so it fails this check too.
        EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": got \"" << error << "\"";
    }
    // Every proper prefix of a message ends in the middle of a value.
    for (size_t n = 0; n < kRequest.size(); ++n) {
        const Bytes prefix(kRequest.begin(), kRequest.begin() + n);
        const std::string error = error_of([&] { decoded<Request>(prefix, read_request); });
        EXPECT_NE(error.find("EOF reached"), std::string::npos) << n << " bytes: got \"" << error << "\"";
    }
}

// A length within the bound but with few bytes behind it fails at the end of the data, having allocated only
// what arrived.
TEST(BinaryCodec, AnnouncedLengthIsNotAllocated) {
    const uint64_t z = static_cast<uint64_t>(avro::kMaxBinaryLength) << 1;
    Bytes bytes;
    // Writes z as a varint by hand: the loop emits the groups that have a successor, and the line
    // after it adds the last one, shifting by seven bits for each byte already pushed. For z = 600
    // the loop pushes 0xD8 and the last byte is 600 >> 7 = 4.
    for (uint64_t v = z; v >= 0x80; v >>= 7) bytes.push_back(static_cast<uint8_t>(v | 0x80));
    bytes.push_back(static_cast<uint8_t>(z >> (7 * bytes.size())));
    bytes.insert(bytes.end(), {'a', 'b', 'c'});
    for (const bool as_string : {false, true}) {
        // The measured span covers the whole attempt, including the set-up of stream and decoder
        // and the exception, so these count towards the 64 KiB as well.
        allocation_probe::start();
        const std::string error = error_of([&] {
            decoded<int>(bytes, [&](avro::Decoder& d) {
                if (as_string) {
                    d.decodeString();
                } else {
                    Bytes b;
                    d.decodeBytes(b);
                }
                return 0;
            });
        });
        const size_t largest = allocation_probe::stop();
        EXPECT_NE(error.find("EOF reached"), std::string::npos) << error;
        EXPECT_LT(largest, 64u * 1024u) << (as_string ? "string" : "bytes");
    }
}

// Enum positions and union indexes are handed on unchecked, negative ones as huge values, for their readers
// to refuse.
TEST(BinaryCodec, NegativeEnumAndUnionIndex) {
    // 0x01 is zig-zag for -1, which turns into the largest size_t; an upper bound check in a
    // reader therefore refuses negative positions too.
    EXPECT_EQ(decoded<size_t>({0x01}, [](avro::Decoder& d) { return d.decodeEnum(); }),
              std::numeric_limits<size_t>::max());
    EXPECT_EQ(decoded<size_t>({0x01}, [](avro::Decoder& d) { return d.decodeUnionIndex(); }),
              std::numeric_limits<size_t>::max());
}

// With a one-byte chunk the stream takes nothing from the istream past the value, so each message can be read
// by its own decoder over a fresh wrapper.
TEST(BinaryCodec, OneByteChunksLeaveTheNextMessageInTheIstream) {
    const Bytes response = {0x02, 0x00, 0x08, 0x78, 0x56, 0x34, 0x12, 0, 0, 0, 0, 0, 0, 0, 0, 0x07, 0, 0, 0};
    std::string wire(kRequest.begin(), kRequest.end());
    wire.append(response.begin(), response.end());
    std::istringstream is(wire);
    {
        avro::InputStreamPtr in = avro::istreamInputStream(is, 1);
        avro::DecoderPtr d = avro::binaryDecoder();
        d->init(*in);
        const Request r = read_request(*d);
        EXPECT_EQ(r.tag, (Bytes{7, 0, 0, 0}));
        // Reading ahead by even one byte would show here, and would take that byte from the second
        // message, since the second wrapper starts where the istream stands.
        EXPECT_EQ(is.tellg(), static_cast<std::streamoff>(kRequest.size()));
    }
    {
        avro::InputStreamPtr in = avro::istreamInputStream(is, 1);
        avro::DecoderPtr d = avro::binaryDecoder();
        d->init(*in);
        EXPECT_EQ(d->decodeUnionIndex(), 1u);
        EXPECT_EQ(d->decodeEnum(), 0u);
        Bytes data, reserved, tag;
        d->decodeBytes(data);
        d->decodeFixed(8, reserved);
        d->decodeFixed(4, tag);
        EXPECT_EQ(data, (Bytes{0x78, 0x56, 0x34, 0x12}));
        EXPECT_EQ(tag, (Bytes{7, 0, 0, 0}));
        EXPECT_NE(error_of([&] { d->decodeLong(); }).find("EOF reached"), std::string::npos);
    }
}

// A larger chunk reads what the istream holds; drain gives back what the decoder did not use.
TEST(BinaryCodec, LargerChunksAndDrain) {
    std::istringstream is(std::string("\x02\x04\x06", 3));
    avro::InputStreamPtr in = avro::istreamInputStream(is, 8192);
    avro::DecoderPtr d = avro::binaryDecoder();
    d->init(*in);
    EXPECT_EQ(d->decodeLong(), 1);
    // The first decoder holds a chunk with all three bytes and has used one, so drain has to run
    // before the count is taken and before another decoder starts. That decoder then needs this
    // same stream object, as the two returned bytes are no longer in the istream.
    d->drain();
    EXPECT_EQ(in->byteCount(), 1u);
    avro::DecoderPtr next = avro::binaryDecoder();
    next->init(*in);
    EXPECT_EQ(next->decodeLong(), 2);
    EXPECT_EQ(next->decodeLong(), 3);
}

// flush hands on every byte, also when the values outgrow the stream's buffer several times.
TEST(BinaryCodec, FlushDeliversEverything) {
    const Bytes big(10000, 0x5A);
    const Bytes out = encoded(
        [&](avro::Encoder& e) {
            e.encodeLong(1);
            e.encodeFixed(big);
            e.encodeLong(-1);
            // 1 byte for the long, 10000 for the fixed value, which carries no length, and 1 for
            // the last long. The count is taken before encoded flushes, so it includes bytes still
            // in a buffer.
            EXPECT_EQ(e.byteCount(), 10002);
        },
        64);
    ASSERT_EQ(out.size(), 10002u);
    EXPECT_EQ(out.front(), 0x02);
    EXPECT_EQ(out[5000], 0x5A);
    EXPECT_EQ(out.back(), 0x01);
    // Memory streams give back what was written.
    avro::OutputStreamPtr mem = avro::memoryOutputStream(16);
    avro::EncoderPtr e = avro::binaryEncoder();
    e->init(*mem);
    e->encodeString(std::string(40, 'x'));
    e->flush();
    avro::InputStreamPtr in = avro::memoryInputStream(*mem);
    avro::DecoderPtr d = avro::binaryDecoder();
    d->init(*in);
    EXPECT_EQ(d->decodeString(), std::string(40, 'x'));
    std::ostringstream os;
    // Reading back is for memory streams; an input stream over an ostream-backed one has to be
    // refused with an exception.
    EXPECT_NE(error_of([&] { avro::memoryInputStream(*avro::ostreamOutputStream(os)); }), "");
}
