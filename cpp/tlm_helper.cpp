#include "cpp/tlm_helper.h"

#include <cassert>

#include "cpp/register_slave.h"
#include "cpp/tlm_utility.h"

namespace tlm_helper {

bool isTransactionValid(tlm::tlm_generic_payload& payload, const char* name) {
    return register_slave::check_word_length(payload, name, {"cpp/tlm_helper", 29}, true) &&
           register_slave::check_no_byte_enables(payload, name, {"cpp/tlm_helper", 35});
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
