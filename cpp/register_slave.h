#pragma once

#include <cstdint>
#include <tlm>

// The register slaves' kit: one 32-bit word at the payload's data pointer, the checks that come first, and
// the one dispatch of an access to the slave's read or write half. Each check that refuses reports in the
// name of `name` at `site` (the slave's own source path and line) and sets the payload's error response.
namespace register_slave {

// Where a refusal is reported from.
struct report_site {
    const char* source;
    int line;
};

// The word in host byte order; the data pointer need not be aligned. The caller has checked the length.
uint32_t load_word(const tlm::tlm_generic_payload& payload);
void store_word(tlm::tlm_generic_payload& payload, uint32_t value);

// Data length exactly 4, else the burst error. `name_address`: the report also names the payload address.
bool check_word_length(tlm::tlm_generic_payload& payload, const char* name, report_site site,
                       bool name_address);
// Data length at least 4, else the burst error.
bool check_min_word_length(tlm::tlm_generic_payload& payload, const char* name, report_site site);
// No byte-enable pointer (a byte-enable length of 0 is still refused), else the byte-enable error.
bool check_no_byte_enables(tlm::tlm_generic_payload& payload, const char* name, report_site site);

// The half that serves a command that is neither a read nor a write (TLM_IGNORE_COMMAND): each slave's own
// rule, the FIFO adapters' differs from the others'.
enum class other_commands { to_read, to_write };

// A read command to `read`, a write command to `write`, any other to the half `other` names.
template <typename Read, typename Write>
void dispatch(const tlm::tlm_generic_payload& payload, other_commands other, Read&& read, Write&& write) {
    const tlm::tlm_command command = payload.get_command();
    const bool reads = command == tlm::TLM_READ_COMMAND ||
                       (command != tlm::TLM_WRITE_COMMAND && other == other_commands::to_read);
    if (reads) {
        read();
    } else {
        write();
    }
}

}  // namespace register_slave
