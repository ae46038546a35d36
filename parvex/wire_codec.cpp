/*
 * Writes and reads the same Avro bytes as the codecs in tlm_transport.cpp, but directly on byte
 * vectors and buffers. The encode_message overloads append one message to the output. wire_decoder
 * is a state machine that accepts a message in pieces of any size: feed consumes bytes according
 * to step_, varint_done acts on each completed number, and start_bytes and append fill the
 * variable fields. kind_, set by the union index, selects whether request_ or response_ is filled.
 * After a finished message, next() must be called before feed will consume more.
 */
#include "include/parvex/wire_codec.h"

#include <algorithm>
#include <string>

#include "avro/exception.h"

namespace parvex {

namespace {

// A field's storage grows at most this far ahead of the bytes that have come (or by its own size, once it
// is larger), so that a length announced by the peer is never allocated before its bytes have arrived.
constexpr std::size_t kReadSlice = 64u * 1024u;

// Avro's enum positions and lengths are zig-zag varints; every length here is a small non-negative number.
void put_varint(uint64_t value, std::vector<uint8_t>& out) {
    // Seven bits per byte, lowest first, with the top bit set while more follow. A field of 100
    // bytes has the zig-zag length 200, written as 0xC8 0x01.
    while (value >= 0x80) {
        out.push_back(static_cast<uint8_t>(value | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<uint8_t>(value));
}

void put_bytes(const std::vector<uint8_t>& bytes, std::vector<uint8_t>& out) {
    // Zig-zag maps a non-negative n to 2n, hence the plain shift.
    put_varint(static_cast<uint64_t>(bytes.size()) << 1, out);
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// No length is written: the reader knows the size from the schema, so changing N changes the
// format.
template <std::size_t N>
void put_fixed(const std::array<uint8_t, N>& bytes, std::vector<uint8_t>& out) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// The enum's zig-zag position, 0 or 1.
template <typename E>
uint8_t enum_byte(E value, const char* name) {
    const auto position = static_cast<uint32_t>(value);
    if (position > 1u) {
        throw avro::Exception("enum value " + std::to_string(static_cast<int32_t>(position)) +
                              " is out of bound for " + name + " and cannot be encoded");
    }
    return static_cast<uint8_t>(position << 1);
}

// Undoes zig-zag: the low bit is the sign, so 4 gives 2 and 3 gives 1 ^ -1 = -2.
int64_t zigzag(uint64_t z) { return static_cast<int64_t>(z >> 1) ^ -static_cast<int64_t>(z & 1); }

}  // namespace

void encode_message(const tlm_request& request, std::vector<uint8_t>& out) {
    // Checked before the first push_back, so a bad enum value throws with out unchanged.
    const uint8_t command = enum_byte(request.command, "parvex::TLM_COMMAND");
    out.push_back(0x00);
    out.push_back(command);
    put_fixed(request.address, out);
    put_bytes(request.byte_enable, out);
    put_bytes(request.data, out);
    put_fixed(request.reserved, out);
    put_fixed(request.tag, out);
}

void encode_message(const tlm_response& response, std::vector<uint8_t>& out) {
    const uint8_t status = enum_byte(response.status, "parvex::TLM_STATUS");
    // Union index 1 in zig-zag form; a request's index 0 is 0x00.
    out.push_back(0x02);
    out.push_back(status);
    put_bytes(response.data, out);
    put_fixed(response.reserved, out);
    put_fixed(response.tag, out);
}

// Returns how many bytes were used. It stops at the end of a message, so the count can be smaller
// than the input, and the rest belongs to the next message.
std::size_t wire_decoder::feed(const uint8_t* begin, const uint8_t* end) {
    const uint8_t* p = begin;
    while (p < end && step_ != step::done) {
        switch (step_) {
            case step::union_index:
            case step::enumeration:
            case step::byte_enable_length:
            case step::data_length: {
                const uint8_t b = *p++;
                const int shift = 7 * varint_bytes_;
                // The tenth byte starts at bit 63, so just its lowest bit fits into the 64-bit
                // value.
                if (shift == 63 && (b & 0x7E) != 0) fail("Invalid varint: more than 64 bits");
                varint_ |= static_cast<uint64_t>(b & 0x7F) << shift;
                ++varint_bytes_;
                if ((b & 0x80) == 0) {
                    // The accumulator is cleared before varint_done moves step_, because the next
                    // step may be another varint that must start from zero.
                    const uint64_t value = varint_;
                    varint_ = 0;
                    varint_bytes_ = 0;
                    varint_done(value);
                } else if (varint_bytes_ == 10) {
                    fail("Invalid varint: longer than 10 bytes");
                }
                break;
            }
            case step::address:
            case step::reserved:
            case step::tag: {
                uint8_t* field =
                    step_ == step::address ? request_.address.data()
                    : step_ == step::tag
                        ? (kind_ == kind::request ? request_.tag.data() : response_.tag.data())
                        : (kind_ == kind::request ? request_.reserved.data() : response_.reserved.data());
                const std::size_t size = step_ == step::tag ? 4 : 8;
                // field_at_ remembers the position between calls. If 3 bytes of an address came
                // last time, at most 5 are taken now and the remainder is left for the next step.
                const std::size_t n = std::min(size - field_at_, static_cast<std::size_t>(end - p));
                std::copy(p, p + n, field + field_at_);
                p += n;
                field_at_ += n;
                if (field_at_ == size) {
                    field_at_ = 0;
                    // A response never enters the address step, so this path to byte_enable_length
                    // is for requests alone.
                    step_ = step_ == step::address    ? step::byte_enable_length
                            : step_ == step::reserved ? step::tag
                                                      : step::done;
                }
                break;
            }
            case step::byte_enable:
            case step::data: {
                std::vector<uint8_t>& field = step_ == step::byte_enable ? request_.byte_enable
                                              : kind_ == kind::request   ? request_.data
                                                                         : response_.data;
                const std::size_t n = std::min(remaining_, static_cast<std::size_t>(end - p));
                append(field, p, n);
                p += n;
                remaining_ -= n;
                // after_bytes_ was set by start_bytes: data_length after the byte enables,
                // reserved after the data.
                if (remaining_ == 0) step_ = after_bytes_;
                break;
            }
            case step::done:
                break;
        }
    }
    return static_cast<std::size_t>(p - begin);
}

// The number of bytes that surely still belong to the current field, so a caller reading no more
// than this cannot run into the next message. Inside a varint it is 1, since each byte tells
// whether another follows.
std::size_t wire_decoder::wanted() const {
    switch (step_) {
        case step::address:
        case step::reserved:
            return 8 - field_at_;
        case step::tag:
            return 4 - field_at_;
        case step::byte_enable:
        case step::data:
            return remaining_;
        case step::done:
            return 0;
        default:
            return 1;
    }
}

// True once a message has begun and until it is complete, which tells a stream cut off midway from
// one that ended between messages. A partly read union index counts as begun.
bool wire_decoder::in_message() const {
    return step_ != step::done && (step_ != step::union_index || varint_bytes_ > 0);
}

// field_at_ and remaining_ need no reset here, as varint_done and start_bytes set them before use.
// The fields of the last message stay until the next one overwrites them.
void wire_decoder::next() {
    step_ = step::union_index;
    varint_ = 0;
    varint_bytes_ = 0;
}

void wire_decoder::varint_done(uint64_t value) {
    switch (step_) {
        case step::union_index: {
            // The cast makes a negative index huge, so the one comparison refuses it too.
            const auto index = static_cast<uint64_t>(zigzag(value));
            if (index > 1) fail("Union index too big");
            kind_ = index == 0 ? kind::request : kind::response;
            step_ = step::enumeration;
            break;
        }
        case step::enumeration: {
            const auto position = static_cast<std::size_t>(zigzag(value));
            const bool request = kind_ == kind::request;
            if (position >= 2) {
                fail("enum value " + std::to_string(position) + " is out of bound for " +
                     (request ? "parvex::TLM_COMMAND" : "parvex::TLM_STATUS") + " and cannot be decoded");
            }
            if (request) {
                request_.command = static_cast<TLM_COMMAND>(position);
                step_ = step::address;
            } else {
                response_.status = static_cast<TLM_STATUS>(position);
                step_ = step::data_length;
            }
            // next() can be called in the middle of a fixed field and leaves the old offset
            // behind; it must not carry over into this message.
            field_at_ = 0;
            break;
        }
        case step::byte_enable_length:
            start_bytes(zigzag(value), request_.byte_enable, step::byte_enable, step::data_length);
            break;
        case step::data_length:
            start_bytes(zigzag(value), kind_ == kind::request ? request_.data : response_.data, step::data,
                        step::reserved);
            break;
        default:
            break;
    }
}

// Prepares a variable field whose length has just been read; append then relies on remaining_
// being within the limit checked here.
void wire_decoder::start_bytes(int64_t length, std::vector<uint8_t>& field, step bytes_step, step after) {
    if (length < 0) fail("Invalid negative length: " + std::to_string(length));
    if (static_cast<uint64_t>(length) > kMaxFieldBytes) {
        fail("Length " + std::to_string(length) + " exceeds the limit of " + std::to_string(kMaxFieldBytes) +
             " bytes");
    }
    // Drops the previous message's bytes but keeps the capacity for reuse.
    field.clear();
    remaining_ = static_cast<std::size_t>(length);
    after_bytes_ = after;
    field_at_ = 0;
    // An empty field skips its bytes step; otherwise wanted() would return 0 in the middle of a
    // message.
    step_ = remaining_ > 0 ? bytes_step : after;
}

void wire_decoder::append(std::vector<uint8_t>& field, const uint8_t* p, std::size_t n) {
    const std::size_t size = field.size();
    if (size + n > field.capacity()) {
        // feed lowers remaining_ after this call, so the sum is the field's final size. For a
        // field of 1000000 bytes whose first 100 have come, 65536 are reserved; when those are
        // full the capacity doubles to 131072, and so on up to the final size.
        const std::size_t total = size + remaining_;
        field.reserve(std::min(total, std::max(size + n, size + std::max(size, kReadSlice))));
    }
    field.insert(field.end(), p, p + n);
}

void wire_decoder::fail(const std::string& what) {
    // Resetting first leaves the decoder at the start of a message when the exception leaves feed.
    // The count of consumed bytes is lost with it, so the caller cannot tell from feed where in
    // its buffer decoding stopped.
    next();
    throw avro::Exception(what);
}

}  // namespace parvex
