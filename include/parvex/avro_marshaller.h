#pragma once

#include <istream>
#include <ostream>

#include "avro/decoder.h"
#include "avro/encoder.h"
#include "avro/specific.h"
#include "avro/stream.h"
#include "include/parvex/marshaller.h"
#include "include/parvex/tlm_transport.h"

namespace parvex {

// Stateless: one may be made per message.
template <typename T>
class avro_marshaller : public marshaller<T> {
public:
    // Writes one whole message and flushes `out`, so it has left when this returns.
    void marshal(const T& t, std::ostream& out) override {
        avro::OutputStreamPtr stream = avro::ostreamOutputStream(out, 8192);
        avro::EncoderPtr encoder = avro::binaryEncoder();
        encoder->init(*stream);
        avro::encode(*encoder, t);
        encoder->flush();
        out.flush();
    }

    // Reads exactly one message. The input wrapper takes one byte at a time from `in`: messages carry no
    // framing, so a larger chunk would swallow the start of the next message with the discarded wrapper.
    void unmarshal(T& t, std::istream& in) override {
        avro::InputStreamPtr stream = avro::istreamInputStream(in, 1);
        avro::DecoderPtr decoder = avro::binaryDecoder();
        decoder->init(*stream);
        avro::decode(*decoder, t);
    }
};

extern template class avro_marshaller<tlm_transport>;

}  // namespace parvex
