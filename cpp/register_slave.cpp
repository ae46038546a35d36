/*
 * Shared helpers for register targets: two move a 32-bit word between a payload and a variable,
 * the others vet the payload first. A failed check prints a report under the caller's source and
 * line, sets the error status and returns false, so the caller only has to return.
 */
#include "cpp/register_slave.h"

#include <cstring>

#include "cpp/OmbrixDisplayImpl.h"

namespace register_slave {

uint32_t load_word(const tlm::tlm_generic_payload& payload) {
    uint32_t value;
    // Copying bytes works for a buffer of any alignment, in the host's byte order. The length is
    // not tested here, so at least four bytes must have been ensured beforehand.
    std::memcpy(&value, payload.get_data_ptr(), sizeof value);
    return value;
}

void store_word(tlm::tlm_generic_payload& payload, uint32_t value) {
    std::memcpy(payload.get_data_ptr(), &value, sizeof value);
}

bool check_word_length(tlm::tlm_generic_payload& payload, const char* name, report_site site,
                       bool name_address) {
    if (payload.get_data_length() == 4) return true;
    if (name_address) {
        OmbrixPrintError(
            site.source, site.line, name,
            "Data length [%#X] at address [%#X] cannot be accepted because it must be equal to 4.\n",
            payload.get_data_length(), static_cast<unsigned int>(payload.get_address()));
    } else {
        OmbrixPrintError(site.source, site.line, name,
                         "Data length [%#X] cannot be accepted because it must be equal to 4.\n",
                         payload.get_data_length());
    }
    payload.set_response_status(tlm::TLM_BURST_ERROR_RESPONSE);
    return false;
}

// For targets that accept longer transfers: a length of 8 passes here but fails check_word_length,
// while 3 fails both.
bool check_min_word_length(tlm::tlm_generic_payload& payload, const char* name, report_site site) {
    if (payload.get_data_length() >= sizeof(uint32_t)) return true;
    OmbrixPrintError(site.source, site.line, name,
                     "Data length [%#X] cannot be accepted because it must be at least 4.\n",
                     payload.get_data_length());
    payload.set_response_status(tlm::TLM_BURST_ERROR_RESPONSE);
    return false;
}

bool check_no_byte_enables(tlm::tlm_generic_payload& payload, const char* name, report_site site) {
    // Only the pointer is tested, so even a mask that enables every byte is refused.
    if (payload.get_byte_enable_ptr() == nullptr) return true;
    OmbrixPrintError(site.source, site.line, name,
                     "Command cannot be executed because this slave does not accept byte enables.\n");
    payload.set_response_status(tlm::TLM_BYTE_ENABLE_ERROR_RESPONSE);
    return false;
}

}  // namespace register_slave
