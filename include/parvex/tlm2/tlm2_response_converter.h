#pragma once

#include "include/parvex/tlm2/converter.h"
#include "include/parvex/tlm2_b_transport_arguments.h"
#include "include/parvex/tlm_transport.h"

namespace parvex {

// Responses to and from TLM-2 payloads. Stateless.
class tlm2_response_converter : public converter<tlm_response, tlm2_b_transport_arguments> {
public:
    // Status ERROR for an incomplete or error response status, else OK; the payload's data; the binding's
    // tag.
    void to_parvex(const tlm2_b_transport_arguments& tlm2_arguments, tlm_response& response) override;
    // Applies an answer to the payload that was sent: response status from the status; for a read, the data
    // copied into the payload's array when it has exactly the length asked for, else a burst error with the
    // array unchanged. The data of an answer to a write (its echo) is never copied over the source buffer; an
    // echo longer than the write is a burst error. For other commands, data up to the payload's length is
    // copied over the start of the array, a longer answer is a burst error. The binding's tag is set from the
    // answer unless the answer was refused for its length.
    void to_binding(const tlm_response& response, tlm2_b_transport_arguments& tlm2_arguments) override;
    void invalidate_binding(tlm2_b_transport_arguments& tlm2_arguments) override;
};

}  // namespace parvex
