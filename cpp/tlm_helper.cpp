/*
 * Moves single 32-bit words in and out of payloads, refuses payloads a register slave cannot
 * serve, and does the size and address arithmetic for bus accesses. A check either answers true
 * and leaves the payload untouched, or reports, sets an error response and answers false. Nothing
 * is kept between calls.
 */
#include "cpp/tlm_helper.h"

#include <cassert>
#include <cstring>

#include "cpp/OmbrixDisplayImpl.h"
#include "cpp/tlm_utility.h"

namespace tlm_helper {

uint32_t load_word(const tlm::tlm_generic_payload& payload) {
    uint32_t value;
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
        // The payload address is 64 bits wide but %X takes an unsigned int, so only the low 32
        // bits are printed: 0x100000010 shows as 0X10.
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

bool check_min_word_length(tlm::tlm_generic_payload& payload, const char* name, report_site site) {
    if (payload.get_data_length() >= sizeof(uint32_t)) return true;
    OmbrixPrintError(site.source, site.line, name,
                     "Data length [%#X] cannot be accepted because it must be at least 4.\n",
                     payload.get_data_length());
    payload.set_response_status(tlm::TLM_BURST_ERROR_RESPONSE);
    return false;
}

bool check_no_byte_enables(tlm::tlm_generic_payload& payload, const char* name, report_site site) {
    if (payload.get_byte_enable_ptr() == nullptr) return true;
    OmbrixPrintError(site.source, site.line, name,
                     "Command cannot be executed because this slave does not accept byte enables.\n");
    payload.set_response_status(tlm::TLM_BYTE_ENABLE_ERROR_RESPONSE);
    return false;
}

bool isTransactionValid(tlm::tlm_generic_payload& payload, const char* name) {
    // The length goes first and && stops at a refusal, so a payload that breaks both rules gives
    // one report and the burst error.
    return check_word_length(payload, name, {"cpp/tlm_helper", 29}, true) &&
           check_no_byte_enables(payload, name, {"cpp/tlm_helper", 35});
}

transaction_parameters getTransactionParameters(tlm::tlm_generic_payload& payload, unsigned int offset) {
    transaction_parameters parameters;
    parameters.source_id = tlm_utility::get_source_id(&payload);
    parameters.address = static_cast<uint32_t>(payload.get_address());
    parameters.offset = offset;
    parameters.length = payload.get_data_length();
    // Points into the payload's own buffer: writes through it change the payload, and it is valid
    // only as long as that buffer.
    parameters.data = reinterpret_cast<uint32_t*>(payload.get_data_ptr());
    return parameters;
}

unsigned int number_of_required_accesses(unsigned int bytes, int width) {
    assert(width >= 1);
    // With NDEBUG the assert vanishes; this still prevents a division by zero and a negative width
    // turning into a huge unsigned one.
    if (width < 1) return 0;
    const unsigned int w = static_cast<unsigned int>(width);
    // Quotient plus one for a remainder: no intermediate sum that could wrap near 2^32.
    return bytes / w + (bytes % w != 0 ? 1u : 0u);
}

bool fits_32bit_bus(uint64_t address, unsigned int length) {
    constexpr uint64_t last_address = 0xFFFFFFFFull;
    if (address > last_address) return false;
    // Length 0 is tested first because length - 1 would wrap. At 0xFFFFFFFC, length 4 passes (3 <=
    // 3) and length 5 fails (4 <= 3).
    return length == 0 || length - 1 <= last_address - address;
}

}  // namespace tlm_helper
