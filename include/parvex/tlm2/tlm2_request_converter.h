#pragma once

#include "include/parvex/tlm2/converter.h"
#include "include/parvex/tlm2_b_transport_arguments.h"
#include "include/parvex/tlm_transport.h"

namespace parvex {

// Requests to and from TLM-2 payloads. Stateless.
class tlm2_request_converter : public converter<tlm_request, tlm2_b_transport_arguments> {
public:
    // Command (a non-write travels as READ), address, byte enables, data and tag of the binding. The record's
    // reserved field is left alone: callers start from a zeroed record.
    void to_parvex(const tlm2_b_transport_arguments& tlm2_arguments, tlm_request& request) override;
    // Sets command, address, byte enables and data of the payload, the arrays newly allocated (null when
    // empty), and the binding's tag; no other payload field is touched.
    void to_binding(const tlm_request& request, tlm2_b_transport_arguments& tlm2_arguments) override;
    // Releases the arrays that to_binding allocated and leaves the payload without them (null, length 0), so
    // a second call does nothing.
    void invalidate_binding(tlm2_b_transport_arguments& tlm2_arguments) override;
};

}  // namespace parvex
