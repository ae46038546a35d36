/*
 * Holds the union of request and response and the Avro codecs that write and read it. A
 * tlm_transport encodes its message as a union index followed by the chosen record, field by
 * field; decoding reads the index, builds that record and moves it into the union. The union keeps
 * the record in a std::any and its branch in idx_, and the two must change together, because
 * accessors and encoder pick the type from idx_ alone.
 */
#include "include/parvex/tlm_transport.h"

#include <algorithm>
#include <string>
#include <utility>

#include "avro/exception.h"

namespace parvex {

namespace {

// A bytes field read with the transport's own bound, in slices, so that a length announced by the peer is
// never allocated before the bytes have actually arrived.
struct bounded_bytes {
    // A reference to the record's own vector, so decoding into the wrapper fills the record; the
    // wrapper must not outlive it.
    std::vector<uint8_t>& value;
};

constexpr std::size_t kReadSlice = 64u * 1024u;

// The unsigned cast lets one comparison catch negative values too: -1 becomes 4294967295, fails
// the test, and is cast back so that the message shows -1.
template <typename E>
void encode_enum(avro::Encoder& e, E v, const char* name) {
    const auto position = static_cast<uint32_t>(v);
    if (position > 1u) {
        throw avro::Exception("enum value " + std::to_string(static_cast<int32_t>(position)) +
                              " is out of bound for " + name + " and cannot be encoded");
    }
    e.encodeEnum(position);
}

}  // namespace

// clear() on a vector keeps its capacity, so a request reused for many messages need not allocate
// again for fields of similar size.
void clear_keeping_storage(tlm_request& request) {
    request.command = TLM_COMMAND::READ;
    request.address.fill(0);
    request.byte_enable.clear();
    request.data.clear();
    request.reserved.fill(0);
    request.tag.fill(0);
}

// Index 0 and an empty request agree from the start, so a default-constructed union can be
// encoded.
_tlm_transport_avsc_Union__0__::_tlm_transport_avsc_Union__0__() : idx_(0), value_(tlm_request{}) {}

// Returns a copy, data vectors included; request_ptr reads the same record without copying.
tlm_request _tlm_transport_avsc_Union__0__::get_tlm_request() const {
    if (idx_ != 0) throw avro::Exception("Invalid type for union");
    return std::any_cast<const tlm_request&>(value_);
}

tlm_response _tlm_transport_avsc_Union__0__::get_tlm_response() const {
    if (idx_ != 1) throw avro::Exception("Invalid type for union");
    return std::any_cast<const tlm_response&>(value_);
}

void _tlm_transport_avsc_Union__0__::set_tlm_request(const tlm_request& v) {
    // The value goes first: if copying throws, std::any keeps its old content and idx_ still
    // describes it.
    value_ = v;
    idx_ = 0;
}

void _tlm_transport_avsc_Union__0__::set_tlm_request(tlm_request&& v) {
    value_ = std::move(v);
    idx_ = 0;
}

void _tlm_transport_avsc_Union__0__::set_tlm_response(const tlm_response& v) {
    value_ = v;
    idx_ = 1;
}

void _tlm_transport_avsc_Union__0__::set_tlm_response(tlm_response&& v) {
    value_ = std::move(v);
    idx_ = 1;
}

const tlm_request* _tlm_transport_avsc_Union__0__::request_ptr() const {
    // The pointer form of any_cast gives the address of the record inside value_, or null for the
    // other branch. The pointer is invalid once a setter replaces the value.
    return idx_ == 0 ? std::any_cast<tlm_request>(&value_) : nullptr;
}

const tlm_response* _tlm_transport_avsc_Union__0__::response_ptr() const {
    return idx_ == 1 ? std::any_cast<tlm_response>(&value_) : nullptr;
}

}  // namespace parvex

namespace avro {

// This specialization has to stand before the record decoders below, which use it when they decode
// a bounded_bytes.
template <>
struct codec_traits<parvex::bounded_bytes> {
    static void decode(Decoder& d, parvex::bounded_bytes& b) {
        const int64_t length = d.decodeLong();
        if (length < 0) throw Exception("Invalid negative length: " + std::to_string(length));
        // Checked before anything is read, so an oversized announcement costs no memory.
        if (static_cast<uint64_t>(length) > parvex::kMaxFieldBytes) {
            throw Exception("Length " + std::to_string(length) + " exceeds the limit of " +
                            std::to_string(parvex::kMaxFieldBytes) + " bytes");
        }
        // Collected in a local vector, so a stream that ends midway throws and leaves the target
        // field as it was.
        std::vector<uint8_t> value;
        std::vector<uint8_t> slice;
        auto remaining = static_cast<std::size_t>(length);
        while (remaining > 0) {
            // A length of 150000 is read as 65536, 65536 and 18928 bytes.
            const std::size_t n = std::min(remaining, parvex::kReadSlice);
            d.decodeFixed(n, slice);
            value.insert(value.end(), slice.begin(), slice.end());
            remaining -= n;
        }
        b.value = std::move(value);
    }
};

void codec_traits<parvex::TLM_COMMAND>::encode(Encoder& e, parvex::TLM_COMMAND v) {
    parvex::encode_enum(e, v, "parvex::TLM_COMMAND");
}

void codec_traits<parvex::TLM_COMMAND>::decode(Decoder& d, parvex::TLM_COMMAND& v) {
    decode_enum(d, v, 2, "parvex::TLM_COMMAND");
}

void codec_traits<parvex::TLM_STATUS>::encode(Encoder& e, parvex::TLM_STATUS v) {
    parvex::encode_enum(e, v, "parvex::TLM_STATUS");
}

void codec_traits<parvex::TLM_STATUS>::decode(Decoder& d, parvex::TLM_STATUS& v) {
    decode_enum(d, v, 2, "parvex::TLM_STATUS");
}

// Avro binary carries no field names or tags, so the order of these calls is the wire format. It
// must match decode below and encode_message and wire_decoder in wire_codec.cpp.
void codec_traits<parvex::tlm_request>::encode(Encoder& e, const parvex::tlm_request& v) {
    avro::encode(e, v.command);
    e.encodeFixed(v.address.data(), v.address.size());
    e.encodeBytes(v.byte_enable);
    e.encodeBytes(v.data);
    e.encodeFixed(v.reserved.data(), v.reserved.size());
    e.encodeFixed(v.tag.data(), v.tag.size());
}

void codec_traits<parvex::tlm_request>::decode(Decoder& d, parvex::tlm_request& v) {
    // The wrappers put the length limit on the two variable fields; writing v.byte_enable or
    // v.data directly in decode_record would bypass it.
    parvex::bounded_bytes byte_enable{v.byte_enable};
    parvex::bounded_bytes data{v.data};
    decode_record(d, v.command, v.address, byte_enable, data, v.reserved, v.tag);
}

void codec_traits<parvex::tlm_response>::encode(Encoder& e, const parvex::tlm_response& v) {
    avro::encode(e, v.status);
    e.encodeBytes(v.data);
    e.encodeFixed(v.reserved.data(), v.reserved.size());
    e.encodeFixed(v.tag.data(), v.tag.size());
}

void codec_traits<parvex::tlm_response>::decode(Decoder& d, parvex::tlm_response& v) {
    parvex::bounded_bytes data{v.data};
    decode_record(d, v.status, data, v.reserved, v.tag);
}

void codec_traits<parvex::_tlm_transport_avsc_Union__0__>::encode(
    Encoder& e, const parvex::_tlm_transport_avsc_Union__0__& v) {
    e.encodeUnionIndex(v.idx());
    if (v.idx() == 0) {
        // The dereference relies on idx_ and the stored type agreeing, as the setters ensure; a
        // mismatch would give a null pointer.
        avro::encode(e, *v.request_ptr());
    } else {
        avro::encode(e, *v.response_ptr());
    }
}

void codec_traits<parvex::_tlm_transport_avsc_Union__0__>::decode(Decoder& d,
                                                                  parvex::_tlm_transport_avsc_Union__0__& v) {
    // A negative index turns into a huge unsigned number, so the one test below rejects it as
    // well.
    const auto index = static_cast<uint64_t>(d.decodeLong());
    if (index > 1) throw Exception("Union index too big");
    if (index == 0) {
        // Decoded into a local first: if a field is invalid, the exception leaves v with its
        // previous message.
        parvex::tlm_request request{};
        avro::decode(d, request);
        v.set_tlm_request(std::move(request));
    } else {
        parvex::tlm_response response{};
        avro::decode(d, response);
        v.set_tlm_response(std::move(response));
    }
}

void codec_traits<parvex::tlm_transport>::encode(Encoder& e, const parvex::tlm_transport& v) {
    avro::encode(e, v.message);
}

void codec_traits<parvex::tlm_transport>::decode(Decoder& d, parvex::tlm_transport& v) {
    decode_record(d, v.message);
}

}  // namespace avro
