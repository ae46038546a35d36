// The wire decoder of the transport records: the input is the byte stream a peer sends, read message after
// message as the stream handler reads it. Every message decoded must encode to bytes that decode to the same
// message.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "avro/exception.h"
#include "include/parvex/avro_marshaller.h"
#include "include/parvex/tlm_transport.h"

namespace {

using parvex::tlm_transport;

bool same(const tlm_transport& a, const tlm_transport& b) {
    if (a.message.idx() != b.message.idx()) return false;
    if (a.message.idx() == 0) {
        const parvex::tlm_request& x = *a.message.request_ptr();
        const parvex::tlm_request& y = *b.message.request_ptr();
        return x.command == y.command && x.address == y.address && x.byte_enable == y.byte_enable &&
               x.data == y.data && x.reserved == y.reserved && x.tag == y.tag;
    }
    const parvex::tlm_response& x = *a.message.response_ptr();
    const parvex::tlm_response& y = *b.message.response_ptr();
    return x.status == y.status && x.data == y.data && x.reserved == y.reserved && x.tag == y.tag;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    parvex::avro_marshaller<tlm_transport> marshaller;
    while (true) {
        tlm_transport message;
        try {
            marshaller.unmarshal(message, in);
        } catch (const avro::Exception&) {
            return 0;  // the reader stops at the first message it cannot decode, the end of the stream first
        }
        std::ostringstream out;
        marshaller.marshal(message, out);
        std::istringstream again(out.str());
        tlm_transport copy;
        marshaller.unmarshal(copy, again);
        if (!same(message, copy) || again.peek() != std::char_traits<char>::eof()) std::abort();
    }
}
