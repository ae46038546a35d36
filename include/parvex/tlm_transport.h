#pragma once

#include <any>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "avro/specific.h"

// Wire records of the transport: one tlm_transport per message, Avro binary, messages back to back without
// framing. Shaped like Avro generated code; the schema is config/schemas/tlm_transport.avsc.
namespace parvex {

enum class TLM_COMMAND {
    READ,
    WRITE,
};

enum class TLM_STATUS {
    OK,
    ERROR,
};

// Largest bytes field accepted from the peer. The biggest legitimate message carries one bus transfer (an
// image line block is well below this); a longer announced length is a decode error, never an allocation.
constexpr std::size_t kMaxFieldBytes = 4u * 1024u * 1024u;

struct tlm_request {
    TLM_COMMAND command = TLM_COMMAND::READ;
    std::array<uint8_t, 8> address{};  // least significant byte first
    std::vector<uint8_t> byte_enable;  // empty: no byte enables
    std::vector<uint8_t> data;
    std::array<uint8_t, 8> reserved{};  // written as zeros, ignored when read
    std::array<uint8_t, 4> tag{};       // least significant byte first
};

struct tlm_response {
    TLM_STATUS status = TLM_STATUS::OK;
    std::vector<uint8_t> data;
    std::array<uint8_t, 8> reserved{};
    std::array<uint8_t, 4> tag{};
};

// Back to the value-initialised record, keeping the storage of its vectors for the next use.
void clear_keeping_storage(tlm_request& request);

// The union [tlm_request, tlm_response]: branch 0 a request, 1 a response.
class _tlm_transport_avsc_Union__0__ {
public:
    _tlm_transport_avsc_Union__0__();

    std::size_t idx() const { return idx_; }

    // Copies of the value; avro::Exception "Invalid type for union" when the union holds the other branch.
    tlm_request get_tlm_request() const;
    tlm_response get_tlm_response() const;

    void set_tlm_request(const tlm_request& v);
    void set_tlm_request(tlm_request&& v);
    void set_tlm_response(const tlm_response& v);
    void set_tlm_response(tlm_response&& v);

    // The value without a copy; null when the union holds the other branch.
    const tlm_request* request_ptr() const;
    const tlm_response* response_ptr() const;

private:
    std::size_t idx_;
    std::any value_;
};

struct tlm_transport {
    _tlm_transport_avsc_Union__0__ message;
};

}  // namespace parvex

namespace avro {

template <>
struct codec_traits<parvex::TLM_COMMAND> {
    static void encode(Encoder& e, parvex::TLM_COMMAND v);
    static void decode(Decoder& d, parvex::TLM_COMMAND& v);
};

template <>
struct codec_traits<parvex::TLM_STATUS> {
    static void encode(Encoder& e, parvex::TLM_STATUS v);
    static void decode(Decoder& d, parvex::TLM_STATUS& v);
};

template <>
struct codec_traits<parvex::tlm_request> {
    static void encode(Encoder& e, const parvex::tlm_request& v);
    static void decode(Decoder& d, parvex::tlm_request& v);
};

template <>
struct codec_traits<parvex::tlm_response> {
    static void encode(Encoder& e, const parvex::tlm_response& v);
    static void decode(Decoder& d, parvex::tlm_response& v);
};

template <>
struct codec_traits<parvex::_tlm_transport_avsc_Union__0__> {
    static void encode(Encoder& e, const parvex::_tlm_transport_avsc_Union__0__& v);
    // The union keeps its previous value unless a whole branch record was decoded.
    static void decode(Decoder& d, parvex::_tlm_transport_avsc_Union__0__& v);
};

template <>
struct codec_traits<parvex::tlm_transport> {
    static void encode(Encoder& e, const parvex::tlm_transport& v);
    static void decode(Decoder& d, parvex::tlm_transport& v);
};

}  // namespace avro
