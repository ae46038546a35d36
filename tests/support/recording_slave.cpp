/*
 * Records each TLM access and answers it from a sparse map of bytes. access notes the payload's
 * attributes first, then moves the data, stores the record, and last updates the delay and
 * response. poke32 and peek32 use the same map without leaving a record.
 */
#include "tests/support/recording_slave.h"

#include <cstring>

#include "cpp/tlm_utility.h"

namespace test_support {

void RecordingSlave::access(tlm::tlm_generic_payload& payload, sc_core::sc_time& delay) {
    SlaveAccess seen;
    seen.address = payload.get_address();
    seen.length = payload.get_data_length();
    seen.command = payload.get_command();
    seen.source_id = tlm_utility::get_source_id(&payload);
    seen.destination_id = tlm_utility::get_destination_id(&payload);
    seen.priority = tlm_utility::get_priority(&payload);
    seen.debug = tlm_utility::is_debug_transaction(&payload);
    seen.byte_enables = payload.get_byte_enable_ptr() != nullptr;
    seen.delay = delay;
    seen.time = sc_core::sc_time_stamp();

    // The number of records so far is the 0-based number of this access, so the default -1 matches
    // none, and clear() restarts the count.
    const bool fail = static_cast<int>(m_accesses.size()) == fail_at;
    unsigned char* data = payload.get_data_ptr();
    if (!fail && data != nullptr) {
        for (unsigned int i = 0; i < seen.length; ++i) {
            const uint64_t at = seen.address + i;
            if (seen.command == tlm::TLM_WRITE_COMMAND) {
                memory[at] = data[i];
            } else if (seen.command == tlm::TLM_READ_COMMAND) {
                // find, unlike operator[], adds no entry, so reading leaves memory unchanged.
                const auto stored = memory.find(at);
                data[i] = stored != memory.end() ? stored->second : fill;
            }
        }
    }
    // Copied after the transfer so that a read records the answered bytes. For the failing access
    // this is whatever the initiator's buffer held.
    if (data != nullptr) seen.data.assign(data, data + seen.length);
    m_accesses.push_back(seen);

    delay += added_delay;
    payload.set_response_status(fail ? fail_status : status);
}

void RecordingSlave::poke32(uint64_t address, uint32_t value) {
    unsigned char bytes[sizeof value];
    // On a little-endian host, 0x11223344 puts 0x44 at address and 0x11 at address + 3.
    std::memcpy(bytes, &value, sizeof value);
    for (unsigned int i = 0; i < sizeof value; ++i) memory[address + i] = bytes[i];
}

uint32_t RecordingSlave::peek32(uint64_t address) const {
    unsigned char bytes[sizeof(uint32_t)];
    for (unsigned int i = 0; i < sizeof bytes; ++i) {
        const auto stored = memory.find(address + i);
        bytes[i] = stored != memory.end() ? stored->second : fill;
    }
    uint32_t value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

}  // namespace test_support
