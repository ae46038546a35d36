/*
 * Translates between the TLM-2.0 generic payload with its tag and a tlm_request, which holds
 * address and tag as byte arrays. to_parvex copies everything out of the payload, so the request
 * owns its bytes. to_binding fills a payload supplied by the caller and gives it newly allocated
 * arrays, which invalidate_binding frees. The payload's own destructor does not delete them, so
 * each to_binding needs an invalidate_binding before the payload is filled again or dropped.
 */
#include "include/parvex/tlm2/tlm2_request_converter.h"

#include <cassert>
#include <cstring>
#include <tlm>

#include "include/parvex/int_bytes.h"

namespace parvex {

namespace {

unsigned char* copy_to_new_array(const std::vector<uint8_t>& bytes) {
    if (bytes.empty()) return nullptr;
    auto* array = new unsigned char[bytes.size()];
    std::memcpy(array, bytes.data(), bytes.size());
    return array;
}

void copy_from_array(const unsigned char* array, unsigned int length, std::vector<uint8_t>& bytes) {
    if (array == nullptr || length == 0) {
        bytes.clear();
    } else {
        bytes.assign(array, array + length);
    }
}

}  // namespace

// request.reserved is not written here, so a reused request keeps whatever it held there.
void tlm2_request_converter::to_parvex(const tlm2_b_transport_arguments& tlm2_arguments,
                                       tlm_request& request) {
    assert(tlm2_arguments.payload != nullptr);
    const tlm::tlm_generic_payload& payload = *tlm2_arguments.payload;
    // A command other than write, TLM_IGNORE_COMMAND included, goes out as READ.
    request.command =
        payload.get_command() == tlm::TLM_WRITE_COMMAND ? TLM_COMMAND::WRITE : TLM_COMMAND::READ;
    int_to_bytes(static_cast<uint64_t>(payload.get_address()), request.address);
    copy_from_array(payload.get_byte_enable_ptr(), payload.get_byte_enable_length(), request.byte_enable);
    copy_from_array(payload.get_data_ptr(), payload.get_data_length(), request.data);
    int_to_bytes(tlm2_arguments.tag, request.tag);
}

void tlm2_request_converter::to_binding(const tlm_request& request,
                                        tlm2_b_transport_arguments& tlm2_arguments) {
    assert(tlm2_arguments.payload != nullptr);
    tlm::tlm_generic_payload& payload = *tlm2_arguments.payload;
    payload.set_command(request.command == TLM_COMMAND::WRITE ? tlm::TLM_WRITE_COMMAND
                                                              : tlm::TLM_READ_COMMAND);
    payload.set_address(bytes_to_int<uint64_t>(request.address));
    // The lengths are bounded by the decoder (kMaxFieldBytes), so they fit the payload's unsigned lengths.
    payload.set_byte_enable_length(static_cast<unsigned int>(request.byte_enable.size()));
    // The payload stores a bare pointer, so it gets its own copy and does not depend on the
    // request's lifetime.
    payload.set_byte_enable_ptr(copy_to_new_array(request.byte_enable));
    payload.set_data_length(static_cast<unsigned int>(request.data.size()));
    payload.set_data_ptr(copy_to_new_array(request.data));
    tlm2_arguments.tag = bytes_to_int<uint32_t>(request.tag);
}

void tlm2_request_converter::invalidate_binding(tlm2_b_transport_arguments& tlm2_arguments) {
    assert(tlm2_arguments.payload != nullptr);
    tlm::tlm_generic_payload& payload = *tlm2_arguments.payload;
    // Both pointers must be null or come from new[], as to_binding's do. Resetting them lets a
    // second call delete null, which does nothing.
    delete[] payload.get_byte_enable_ptr();
    payload.set_byte_enable_ptr(nullptr);
    payload.set_byte_enable_length(0);
    delete[] payload.get_data_ptr();
    payload.set_data_ptr(nullptr);
    payload.set_data_length(0);
}

}  // namespace parvex
