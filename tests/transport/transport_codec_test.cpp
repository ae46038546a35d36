// Wire records: byte layout against literal bytes, encoder bound checks, decoder rejections.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "avro/exception.h"
#include "include/parvex/avro_marshaller.h"
#include "include/parvex/tlm_transport.h"
#include "include/parvex/wire_codec.h"
#include "tests/avro/allocation_probe.h"
#include "tests/transport/transport_test_util.h"

using parvex::TLM_COMMAND;
using parvex::TLM_STATUS;
using parvex::tlm_transport;
using transport_test::describe;
using transport_test::hex;
using transport_test::make_request;
using transport_test::make_response;
using transport_test::marshal_to_string;
using transport_test::to_hex;
using transport_test::wrap;

namespace {

// Field by field: union index 0 (request), command 0 (READ), address 0xA4000000 with its lowest
// byte first, no byte enables, data length 4 written as 08 with its four bytes, eight reserved
// bytes, tag 7. The bars only mark field borders.
const char* const kReadRequest =
    "00 | 00 | 00 00 00 A4 00 00 00 00 | 00 | 08 00 00 00 00 | 00 00 00 00 00 00 00 00 | "
    "07 00 00 00";
// Union index 1 (response) is written 02 because signed numbers are zigzag coded. Status 0
// follows, then four data bytes, the reserved field and tag 7.
const char* const kReadAnswer = "02 | 00 | 08 78 56 34 12 | 00 00 00 00 00 00 00 00 | 07 00 00 00";
const char* const kZeros8 = "00 00 00 00 00 00 00 00";

// The step of 7 makes neighbouring bytes differ, so a lost or shifted byte changes the result.
// Values wrap at 256: index 37 gives 260, stored as 4.
std::vector<uint8_t> filled(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7 + 1);
    return v;
}

std::string bytes_of(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// Decodes into a fresh record. An error from unmarshal passes through to the calling test.
tlm_transport unmarshal_from(const std::string& bytes) {
    std::istringstream in(bytes);
    tlm_transport t;
    parvex::avro_marshaller<tlm_transport>().unmarshal(t, in);
    return t;
}

}  // namespace

namespace {

// One message paired with its exact encoding. Both codec suites run over the same table, which is
// what holds the two codecs to one format.
struct layout_case {
    const char* name;
    tlm_transport message;
    std::vector<uint8_t> bytes;
};

std::vector<layout_case> layout_cases() {
    std::vector<uint8_t> data63 = filled(63), data64 = filled(64), data100 = filled(100);
    // Union index 0, READ, address 0x10000000 and empty byte enables. It stops right before the
    // data length, which each caller of with_data supplies.
    const std::string request_head = "00 00 | 00 00 00 10 00 00 00 00 | 00";
    const std::string tail = std::string("| ") + kZeros8 + " | 07 00 00 00";
    // The length is passed as literal hex instead of being computed from data.size(), so the
    // expected bytes do not depend on a second varint implementation in the test.
    auto with_data = [&](const std::string& length, const std::vector<uint8_t>& data) {
        std::vector<uint8_t> v = hex(request_head + length);
        v.insert(v.end(), data.begin(), data.end());
        std::vector<uint8_t> t = hex(tail);
        v.insert(v.end(), t.begin(), t.end());
        return v;
    };
    // A length n is written as the varint of 2n, seven bits per byte, lowest group first, with the
    // top bit set while more bytes follow. So 63 becomes 126, the single byte 7E; 64 becomes 128,
    // which no longer fits in seven bits and takes 80 01; 100 becomes 200, C8 01. The pair 63 and
    // 64 sits on either side of that step.
    return {
        {"read request (worked example)",
         wrap(make_request(TLM_COMMAND::READ, 0xA4000000, {}, {0, 0, 0, 0}, 7)), hex(kReadRequest)},
        {"its answer (worked example)", wrap(make_response(TLM_STATUS::OK, {0x78, 0x56, 0x34, 0x12}, 7)),
         hex(kReadAnswer)},
        {"write with byte enables",
         wrap(make_request(TLM_COMMAND::WRITE, 0x10000000, {0xFF, 0x00}, {0x01, 0x02}, 0)),
         hex(std::string("00 02 | 00 00 00 10 00 00 00 00 | 04 FF 00 | 04 01 02 | ") + kZeros8 +
             " | 00 00 00 00")},
        {"empty byte enables and empty data", wrap(make_request(TLM_COMMAND::READ, 0, {}, {}, 0)),
         hex(std::string("00 00 | ") + kZeros8 + " | 00 | 00 | " + kZeros8 + " | 00 00 00 00")},
        {"error answer without data", wrap(make_response(TLM_STATUS::ERROR, {}, 0x12345678)),
         hex(std::string("02 02 00 | ") + kZeros8 + " | 78 56 34 12")},
        {"address and tag byte order",
         wrap(make_request(TLM_COMMAND::READ, 0x0102030405060708ull, {}, {}, 0xFFFFFFFEu)),
         hex(std::string("00 00 | 08 07 06 05 04 03 02 01 | 00 | 00 | ") + kZeros8 + " | FE FF FF FF")},
        {"63 data bytes: one length byte", wrap(make_request(TLM_COMMAND::READ, 0x10000000, {}, data63, 7)),
         with_data("7E", data63)},
        {"64 data bytes: two length bytes", wrap(make_request(TLM_COMMAND::READ, 0x10000000, {}, data64, 7)),
         with_data("80 01", data64)},
        {"100 data bytes", wrap(make_request(TLM_COMMAND::READ, 0x10000000, {}, data100, 7)),
         with_data("C8 01", data100)},
    };
}

}  // namespace

// Each direction is checked against the literal bytes by itself. A mere round trip would also pass
// if encoder and decoder shared the same mistake.
TEST(TransportCodec, LayoutAgainstLiteralBytes) {
    for (const layout_case& c : layout_cases()) {
        EXPECT_EQ(to_hex(marshal_to_string(c.message)), to_hex(c.bytes)) << c.name;
        EXPECT_EQ(describe(unmarshal_from(bytes_of(c.bytes))), describe(c.message)) << c.name;
    }
}

// Whatever the reserved field holds on the wire is read and ignored by the receiver's logic; the decoder
// keeps it so a record round-trips.
TEST(TransportCodec, ReservedBytesMayHoldAnything) {
    const std::string bytes = bytes_of(hex("02 00 00 | 01 02 03 04 05 06 07 08 | 05 00 00 00"));
    const tlm_transport t = unmarshal_from(bytes);
    const parvex::tlm_response r = t.message.get_tlm_response();
    // The tag travels lowest byte first, so the 5 is in element 0, while the reserved bytes keep
    // their wire order and the last one is 8.
    EXPECT_EQ(r.tag[0], 5);
    EXPECT_EQ(r.reserved[7], 8);
}

// The casts build enum values that have no wire position, on both sides of the range. The encoder
// has to refuse them, and the message shows the value as signed, so -1 appears as -1 here.
TEST(TransportCodec, EnumEncodeBounds) {
    struct Case {
        tlm_transport message;
        const char* what;
    };
    const Case cases[] = {
        {wrap(make_request(static_cast<TLM_COMMAND>(2), 0, {}, {}, 0)),
         "enum value 2 is out of bound for parvex::TLM_COMMAND and cannot be encoded"},
        {wrap(make_request(static_cast<TLM_COMMAND>(-1), 0, {}, {}, 0)),
         "enum value -1 is out of bound for parvex::TLM_COMMAND and cannot be encoded"},
        {wrap(make_response(static_cast<TLM_STATUS>(7), {}, 0)),
         "enum value 7 is out of bound for parvex::TLM_STATUS and cannot be encoded"},
    };
    for (const Case& c : cases) {
        try {
            marshal_to_string(c.message);
            // ADD_FAILURE records the failure and lets the loop go on, so one case that wrongly
            // succeeds does not hide the others.
            ADD_FAILURE() << "no error for " << c.what;
        } catch (const avro::Exception& e) {
            EXPECT_STREQ(e.what(), c.what);
        }
    }
}

// A default-constructed union is already a usable request: branch 0, READ, empty vectors, zero
// tag. Reading the branch that is not held throws, and setting a branch also switches the index.
TEST(TransportCodec, UnionBranchAccess) {
    parvex::_tlm_transport_avsc_Union__0__ u;
    EXPECT_EQ(u.idx(), 0u);
    const parvex::tlm_request zero = u.get_tlm_request();
    EXPECT_EQ(zero.command, TLM_COMMAND::READ);
    EXPECT_TRUE(zero.data.empty() && zero.byte_enable.empty());
    EXPECT_EQ(zero.tag, (std::array<uint8_t, 4>{}));
    try {
        u.get_tlm_response();
        ADD_FAILURE() << "response of a request union";
    } catch (const avro::Exception& e) {
        EXPECT_STREQ(e.what(), "Invalid type for union");
    }
    u.set_tlm_response(make_response(TLM_STATUS::ERROR, {1}, 3));
    EXPECT_EQ(u.idx(), 1u);
    EXPECT_THROW(u.get_tlm_request(), avro::Exception);
    // A copy is deep: changing the copy leaves the original.
    parvex::_tlm_transport_avsc_Union__0__ copy = u;
    // If the two unions shared storage, u would now show {2} instead of {1}.
    copy.set_tlm_response(make_response(TLM_STATUS::OK, {2}, 4));
    EXPECT_EQ(u.get_tlm_response().data, std::vector<uint8_t>{1});
}

namespace {

// `what` is the complete exception text, compared for equality by both decoder suites, so
// rewording an error in one codec alone breaks a test.
struct rejection_case {
    const char* name;
    std::string bytes;
    std::string what;
};

// Malformed messages, whole: each ends with the error `what` before its end.
std::vector<rejection_case> rejection_cases() {
    // Cases below replace the leading bytes of this valid request: substr(1) drops the union
    // index, substr(2) the index and the command. The remainder stays valid, so only the replaced
    // byte can cause the error.
    const std::string request = bytes_of(hex(kReadRequest));
    // The length bytes 80 80 80 80 10 carry 0x10 shifted left by 28, which is 4294967296; undoing
    // the zigzag halves it to 2147483648. Only three data bytes follow.
    const std::string two_gib =
        bytes_of(hex("00 00 | 00 00 00 00 00 00 00 00 | 00 | 80 80 80 80 10 | 01 02 03"));
    // Odd varints decode to negative numbers: 01 is -1 and 03 is -2, while 04 is 2. A decoded enum
    // position is reported as unsigned 64-bit, which is why -1 reads 18446744073709551615. The
    // length 82 80 80 04 is 8388610, halved to 4194305, one above the limit. The last two cases
    // break the varint itself: ten bytes that all announce another, and a tenth byte with more
    // bits than the single one left of 64.
    return {
        {"union index 2", bytes_of(hex("04")) + request.substr(1), "Union index too big"},
        {"union index -1", bytes_of(hex("01")) + request.substr(1), "Union index too big"},
        {"command position 2", bytes_of(hex("00 04")) + request.substr(2),
         "enum value 2 is out of bound for parvex::TLM_COMMAND and cannot be decoded"},
        {"command position -1", bytes_of(hex("00 01")) + request.substr(2),
         "enum value 18446744073709551615 is out of bound for parvex::TLM_COMMAND and cannot be decoded"},
        {"status position 2", bytes_of(hex(std::string("02 04 00 | ") + kZeros8 + " | 00 00 00 00")),
         "enum value 2 is out of bound for parvex::TLM_STATUS and cannot be decoded"},
        {"negative data length", bytes_of(hex("02 00 01 | 00 00")), "Invalid negative length: -1"},
        {"negative byte-enable length", bytes_of(hex("00 00 | 00 00 00 00 00 00 00 00 | 03")),
         "Invalid negative length: -2"},
        {"2 GiB data length", two_gib, "Length 2147483648 exceeds the limit of 4194304 bytes"},
        {"one byte over the limit", bytes_of(hex("02 00 82 80 80 04")),
         "Length 4194305 exceeds the limit of 4194304 bytes"},
        {"over-long varint", bytes_of(hex("80 80 80 80 80 80 80 80 80 80 01")),
         "Invalid varint: longer than 10 bytes"},
        {"varint past 64 bits", bytes_of(hex("FF FF FF FF FF FF FF FF FF 7F")),
         "Invalid varint: more than 64 bits"},
    };
}

// Initialised at program start from kReadRequest and kReadAnswer. Those are pointers to literals
// and need no run-time initialisation, so they are ready by then.
const std::string kWholeMessages[] = {bytes_of(hex(kReadRequest)), bytes_of(hex(kReadAnswer))};

}  // namespace

// Each rejected input leaves the record as it was.
TEST(TransportCodec, DecoderRejections) {
    std::vector<rejection_case> cases = rejection_cases();
    // Every proper prefix of a valid message ends in the middle of it.
    for (const std::string& whole : kWholeMessages) {
        // Starting at 0 includes the empty input, which also has to report the end of the stream.
        // The full length is left out because the whole message would be accepted.
        for (size_t n = 0; n < whole.size(); ++n) {
            cases.push_back({"prefix", whole.substr(0, n), "EOF reached"});
        }
    }
    for (const rejection_case& c : cases) {
        // The record starts with recognisable contents of the response branch, so a decoder that
        // stored even part of its input, or reset the record, would be noticed.
        tlm_transport t = wrap(make_response(TLM_STATUS::ERROR, {9, 9}, 42));
        const std::string before = describe(t);
        std::istringstream in(c.bytes);
        try {
            parvex::avro_marshaller<tlm_transport>().unmarshal(t, in);
            ADD_FAILURE() << c.name << ": accepted " << to_hex(c.bytes);
        } catch (const avro::Exception& e) {
            EXPECT_EQ(std::string(e.what()), c.what) << c.name;
        }
        // This also covers prefixes that end inside the tag: all earlier fields have been read by
        // then, yet none may show in t.
        EXPECT_EQ(describe(t), before) << c.name << " (" << to_hex(c.bytes) << ")";
    }
}

// A length announced by the peer is refused, or read in slices, before anything of that size is allocated.
TEST(TransportCodec, AnnouncedLengthIsNotAllocatedUpFront) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* what;
    };
    // The two cases take different paths. The first length exceeds the limit and is refused
    // outright. The second, 80 80 80 04, is 8388608 halved to 4194304, exactly the limit, so it is
    // accepted and the failure comes only when the data runs out after three bytes.
    const Case cases[] = {
        {"2 GiB announced", bytes_of(hex("02 00 80 80 80 80 10 01 02 03")),
         "Length 2147483648 exceeds the limit of 4194304 bytes"},
        {"4 MiB announced, 3 bytes sent", bytes_of(hex("02 00 80 80 80 04 01 02 03")), "EOF reached"},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.bytes);
        tlm_transport t;
        // Started after the stream and the record exist, so that only the decoding and its error
        // handling are measured.
        allocation_probe::start();
        try {
            parvex::avro_marshaller<tlm_transport>().unmarshal(t, in);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const avro::Exception& e) {
            EXPECT_STREQ(e.what(), c.what) << c.name;
        }
        // The bound of 256 KiB is a sixteenth of the 4 MiB announced, so a buffer sized from the
        // announced length would fail here.
        EXPECT_LE(allocation_probe::stop(), 256u * 1024u) << c.name;
    }
}

// Back-to-back messages on one stream: each unmarshal takes exactly its own bytes.
TEST(TransportCodec, BackToBackOnOneStream) {
    const tlm_transport first = wrap(make_request(TLM_COMMAND::WRITE, 0x10000000, {}, filled(100), 0));
    const tlm_transport second = wrap(make_response(TLM_STATUS::OK, {0x78, 0x56, 0x34, 0x12}, 7));
    std::stringstream stream;
    parvex::avro_marshaller<tlm_transport> m;
    m.marshal(first, stream);
    m.marshal(second, stream);
    // These bytes belong to no message. They would be missing below if unmarshal read ahead and
    // kept bytes for itself.
    stream << "tail";
    tlm_transport a, b;
    m.unmarshal(a, stream);
    m.unmarshal(b, stream);
    EXPECT_EQ(describe(a), describe(first));
    EXPECT_EQ(describe(b), describe(second));
    std::string rest;
    stream >> rest;
    EXPECT_EQ(rest, "tail");
}

// ---- the stream handler's codec, held to the same bytes
// ----------------------------------------------------

namespace {

// request_ptr() is null when the union holds the response, so the test on it selects the branch,
// and response_ptr() is dereferenced only in the other case.
std::string wire_encode(const tlm_transport& t) {
    std::vector<uint8_t> bytes;
    if (const parvex::tlm_request* r = t.message.request_ptr()) {
        parvex::encode_message(*r, bytes);
    } else {
        parvex::encode_message(*t.message.response_ptr(), bytes);
    }
    return bytes_of(bytes);
}

// Call this only when the decoder has a complete message, and before next() moves it on.
tlm_transport decoded(parvex::wire_decoder& decoder) {
    tlm_transport t;
    if (decoder.message_kind() == parvex::wire_decoder::kind::request) {
        t.message.set_tlm_request(decoder.request());
    } else {
        t.message.set_tlm_response(decoder.response());
    }
    return t;
}

// Feeds `bytes` in pieces of `piece` bytes until a message is complete; returns the bytes taken.
size_t feed_in_pieces(parvex::wire_decoder& decoder, const std::string& bytes, size_t piece) {
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    size_t taken = 0;
    while (taken < bytes.size() && !decoder.complete()) {
        // The last piece is cut to what is left: 5 bytes in pieces of 3 go in as 3 and 2.
        const size_t n = std::min(piece, bytes.size() - taken);
        const size_t took = decoder.feed(p + taken, p + taken + n);
        taken += took;
        // Taking less than offered means the message ended inside the piece. The rest stays with
        // the caller, and the break also keeps the loop from spinning if nothing was taken.
        if (took < n) break;
    }
    return taken;
}

}  // namespace

TEST(WireCodec, LayoutAgainstLiteralBytes) {
    for (const layout_case& c : layout_cases()) {
        EXPECT_EQ(to_hex(wire_encode(c.message)), to_hex(c.bytes)) << c.name;
        // Pieces of 1 split every multi-byte field and varint, pieces of 3 put the cuts elsewhere,
        // and the full size passes the message in one call. The result must be the same for each.
        for (size_t piece : {size_t{1}, size_t{3}, c.bytes.size()}) {
            parvex::wire_decoder decoder;
            EXPECT_EQ(feed_in_pieces(decoder, bytes_of(c.bytes), piece), c.bytes.size()) << c.name;
            // Fatal on purpose, since decoded() below needs a finished message.
            ASSERT_TRUE(decoder.complete()) << c.name << ", pieces of " << piece;
            EXPECT_EQ(describe(decoded(decoder)), describe(c.message)) << c.name << ", pieces of " << piece;
        }
    }
}

TEST(WireCodec, EnumEncodeBounds) {
    // encode_message appends to its output, so the buffer starts with a marker byte. After both
    // failures it must hold just that byte, which means the enum is checked before anything is
    // written.
    std::vector<uint8_t> out = {0xAA};
    try {
        parvex::encode_message(make_request(static_cast<TLM_COMMAND>(-1), 0, {}, {}, 0), out);
        ADD_FAILURE() << "no error";
    } catch (const avro::Exception& e) {
        EXPECT_STREQ(e.what(), "enum value -1 is out of bound for parvex::TLM_COMMAND and cannot be encoded");
    }
    try {
        parvex::encode_message(make_response(static_cast<TLM_STATUS>(7), {}, 0), out);
        ADD_FAILURE() << "no error";
    } catch (const avro::Exception& e) {
        EXPECT_STREQ(e.what(), "enum value 7 is out of bound for parvex::TLM_STATUS and cannot be encoded");
    }
    EXPECT_EQ(out, std::vector<uint8_t>{0xAA}) << "bytes appended before the error";
}

// The same errors with the same texts; the decoder then starts over with the next message. A proper prefix
// leaves a message unfinished.
TEST(WireCodec, DecoderRejections) {
    const std::string next = bytes_of(hex(kReadAnswer));
    for (const rejection_case& c : rejection_cases()) {
        parvex::wire_decoder decoder;
        try {
            feed_in_pieces(decoder, c.bytes, 1);
            ADD_FAILURE() << c.name << ": accepted " << to_hex(c.bytes);
        } catch (const avro::Exception& e) {
            EXPECT_EQ(std::string(e.what()), c.what) << c.name;
        }
        // The error itself has to reset the decoder: next() is not called before the following
        // message is fed to the same object.
        EXPECT_FALSE(decoder.in_message()) << c.name;
        EXPECT_EQ(feed_in_pieces(decoder, next, next.size()), next.size()) << c.name;
        EXPECT_TRUE(decoder.complete()) << c.name;
    }
    for (const std::string& whole : kWholeMessages) {
        for (size_t n = 0; n < whole.size(); ++n) {
            parvex::wire_decoder decoder;
            // Unlike the stream decoder, which reports the end of input, this one takes every byte
            // of a prefix without an error and waits for more.
            EXPECT_EQ(feed_in_pieces(decoder, whole.substr(0, n), 1), n);
            EXPECT_FALSE(decoder.complete()) << "prefix of " << n;
            // With n = 0 nothing has been fed, so no message is open; the union index byte alone
            // already opens one.
            EXPECT_EQ(decoder.in_message(), n > 0) << "prefix of " << n;
        }
    }
}

TEST(WireCodec, AnnouncedLengthIsNotAllocatedUpFront) {
    parvex::wire_decoder decoder;
    allocation_probe::start();
    // The nine bytes fit in one piece of 64. They announce exactly the permitted 4 MiB, so no
    // error comes and the message simply stays open.
    feed_in_pieces(decoder, bytes_of(hex("02 00 80 80 80 04 01 02 03")), 64);
    EXPECT_LE(allocation_probe::stop(), 256u * 1024u);
    EXPECT_TRUE(decoder.in_message());
}

// Back-to-back messages in one buffer: each feed stops at the end of its message.
TEST(WireCodec, NoBytePastTheMessage) {
    const tlm_transport first = wrap(make_request(TLM_COMMAND::WRITE, 0x10000000, {}, filled(100), 0));
    const tlm_transport second = wrap(make_response(TLM_STATUS::OK, {0x78, 0x56, 0x34, 0x12}, 7));
    const std::string a = wire_encode(first), b = wire_encode(second);
    const std::string all = a + b + "tail";
    const auto* p = reinterpret_cast<const uint8_t*>(all.data());
    parvex::wire_decoder decoder;
    // The decoder is offered both messages and the tail at once, and its return value is what
    // tells the caller where the next message starts.
    ASSERT_EQ(decoder.feed(p, p + all.size()), a.size());
    EXPECT_EQ(describe(decoded(decoder)), describe(first));
    // The first message has to be released before feeding again, and only after it was read out
    // above.
    decoder.next();
    ASSERT_EQ(decoder.feed(p + a.size(), p + all.size()), b.size());
    EXPECT_EQ(describe(decoded(decoder)), describe(second));
}

// Once a message of a shape has passed, the next of that shape is encoded and decoded without allocating.
TEST(WireCodec, SteadyStateDoesNotAllocate) {
    const parvex::tlm_request request = make_request(TLM_COMMAND::READ, 0xA4000000, {}, filled(8), 2);
    const parvex::tlm_response response = make_response(TLM_STATUS::OK, filled(8), 2);
    std::vector<uint8_t> buffer;
    parvex::wire_decoder decoder;
    size_t largest = 0;
    // Round 0 lets the buffer and the decoder grow to the size they need; only round 1 is
    // measured. Both kinds pass through one decoder, so switching between them must not cost an
    // allocation either.
    for (int round = 0; round < 2; ++round) {
        if (round == 1) allocation_probe::start();
        for (bool is_request : {true, false}) {
            // clear() keeps the vector's capacity, which lets the second round append without
            // allocating.
            buffer.clear();
            if (is_request) {
                parvex::encode_message(request, buffer);
            } else {
                parvex::encode_message(response, buffer);
            }
            ASSERT_EQ(decoder.feed(buffer.data(), buffer.data() + buffer.size()), buffer.size());
            ASSERT_TRUE(decoder.complete());
            decoder.next();
        }
        if (round == 1) largest = allocation_probe::stop();
    }
    EXPECT_EQ(largest, 0u);
}
