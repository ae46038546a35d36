#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "include/parvex/tlm_transport.h"

// The stream handler's codec for the transport's messages: the bytes of the Avro codec of tlm_transport (the
// reference, to which the tests hold it byte for byte), without its per-message streams, buffers, union and
// copies.
namespace parvex {

// Appends one whole message to `out`, which the caller reuses from message to message. An enum value other
// than 0 or 1 throws avro::Exception, with the Avro codec's text, before anything is appended.
void encode_message(const tlm_request& request, std::vector<uint8_t>& out);
void encode_message(const tlm_response& response, std::vector<uint8_t>& out);

// Decodes messages from bytes in pieces of any size, as they come off the connection. What was decoded of
// a message is kept between two pieces, so whoever reads the connection next goes on where the last reader
// stopped. It never takes a byte past the end of a message. Malformed input throws avro::Exception with the
// Avro codec's texts, and the decoder starts over. Lengths are bounded by kMaxFieldBytes, and a field's
// storage grows with the bytes that have come, never with the length the peer announced.
class wire_decoder {
public:
    enum class kind { request, response };

    // Takes bytes from [begin, end), up to the end of the current message, and returns how many it took.
    std::size_t feed(const uint8_t* begin, const uint8_t* end);
    // The most bytes feed can take now without passing the end of the message (at least 1).
    std::size_t wanted() const;
    // A whole message has been decoded; it stays until next().
    bool complete() const { return step_ == step::done; }
    // Part of a message has been taken, not all of it.
    bool in_message() const;
    kind message_kind() const { return kind_; }
    // The decoded message. Its storage serves the next message unless it is moved out.
    tlm_request& request() { return request_; }
    tlm_response& response() { return response_; }
    // Ready for the next message.
    void next();

private:
    enum class step {
        union_index,
        enumeration,
        address,
        byte_enable_length,
        byte_enable,
        data_length,
        data,
        reserved,
        tag,
        done
    };

    // One step of the message is complete with the varint `value` (varint steps only).
    void varint_done(uint64_t value);
    void start_bytes(int64_t length, std::vector<uint8_t>& field, step bytes_step, step after);
    void append(std::vector<uint8_t>& field, const uint8_t* p, std::size_t n);
    [[noreturn]] void fail(const std::string& what);

    step step_ = step::union_index;
    kind kind_ = kind::request;
    // The varint being read.
    uint64_t varint_ = 0;
    int varint_bytes_ = 0;
    // Bytes still to come in the current bytes or fixed field.
    std::size_t remaining_ = 0;
    std::size_t field_at_ = 0;  // bytes of the current fixed field already taken
    step after_bytes_ = step::done;
    tlm_request request_;
    tlm_response response_;
};

}  // namespace parvex
