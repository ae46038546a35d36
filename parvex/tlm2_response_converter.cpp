/*
 * Carries the outcome of a b_transport call between a generic payload and a tlm_response.
 * to_parvex copies status, data and tag out of the payload; to_binding writes an answer into the
 * payload of the original call, whose command and data length decide what may be copied. That data
 * buffer stays the caller's and nothing is allocated, so invalidate_binding has nothing to
 * release.
 */
#include "include/parvex/tlm2/tlm2_response_converter.h"

#include <cassert>
#include <cstring>
#include <tlm>

#include "include/parvex/int_bytes.h"

namespace parvex {

void tlm2_response_converter::to_parvex(const tlm2_b_transport_arguments& tlm2_arguments,
                                        tlm_response& response) {
    assert(tlm2_arguments.payload != nullptr);
    const tlm::tlm_generic_payload& payload = *tlm2_arguments.payload;
    // TLM_OK_RESPONSE is 1, TLM_INCOMPLETE_RESPONSE is 0 and the errors are negative, so a payload
    // that no target answered also counts as ERROR.
    response.status = payload.get_response_status() <= 0 ? TLM_STATUS::ERROR : TLM_STATUS::OK;
    const unsigned char* data = payload.get_data_ptr();
    if (data == nullptr || payload.get_data_length() == 0) {
        response.data.clear();
    } else {
        response.data.assign(data, data + payload.get_data_length());
    }
    int_to_bytes(tlm2_arguments.tag, response.tag);
}

void tlm2_response_converter::to_binding(const tlm_response& response,
                                         tlm2_b_transport_arguments& tlm2_arguments) {
    assert(tlm2_arguments.payload != nullptr);
    tlm::tlm_generic_payload& payload = *tlm2_arguments.payload;
    const bool ok = response.status == TLM_STATUS::OK;
    payload.set_response_status(ok ? tlm::TLM_OK_RESPONSE : tlm::TLM_GENERIC_ERROR_RESPONSE);
    const std::size_t size = response.data.size();
    const std::size_t length = payload.get_data_length();
    // Copying more than the buffer holds would overrun it. With 8 bytes for a length of 4, the
    // status becomes a burst error even if the peer reported ERROR, and data and tag stay
    // untouched.
    if (size > length) {
        payload.set_response_status(tlm::TLM_BURST_ERROR_RESPONSE);
        return;
    }
    switch (payload.get_command()) {
        case tlm::TLM_READ_COMMAND:
            // Half an answer is no answer: the caller would take stale bytes for read data.
            if (size != length) {
                // A peer's ERROR often comes without data; it keeps its generic error here instead
                // of being relabelled as a burst error.
                if (ok) payload.set_response_status(tlm::TLM_BURST_ERROR_RESPONSE);
                return;
            }
            if (size > 0) {
                assert(payload.get_data_ptr() != nullptr);
                std::memcpy(payload.get_data_ptr(), response.data.data(), size);
            }
            break;
        case tlm::TLM_WRITE_COMMAND:
            // The echo of what was written; the caller's source buffer stays as it was.
            break;
        // For an ignore command a short answer is accepted and fills just the front of the buffer.
        default:
            if (size > 0 && payload.get_data_ptr() != nullptr) {
                std::memcpy(payload.get_data_ptr(), response.data.data(), size);
            }
            break;
    }
    tlm2_arguments.tag = bytes_to_int<uint32_t>(response.tag);
}

void tlm2_response_converter::invalidate_binding(tlm2_b_transport_arguments&) {}

}  // namespace parvex
