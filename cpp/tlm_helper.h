#pragma once

#include <cstdint>
#include <tlm>

#include "cpp/transaction_parameters.h"

namespace tlm_helper {

// The register slaves' kit: one 32-bit word at the payload's data pointer, and the checks that come first.
// Each check that refuses reports in the name of `name` at `site` (the slave's own source path and line)
// and sets the payload's error response.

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

// True when a 32-bit register slave can serve the payload: data length 4 and no byte-enable pointer.
// Otherwise reports in the name of `name`, sets the burst or byte-enable error response and answers false.
bool isTransactionValid(tlm::tlm_generic_payload& payload, const char* name);

transaction_parameters getTransactionParameters(tlm::tlm_generic_payload& payload, unsigned int offset);

// Number of accesses of at most `width` bytes that carry `bytes` bytes (the ceiling of bytes / width).
// `width` must be at least 1; callers reject other widths when they load them.
unsigned int number_of_required_accesses(unsigned int bytes, int width);

// True when every byte of an access of `length` bytes at `address` has an address below 2^32 (an empty
// access counts its first byte). The platform's buses carry 32-bit addresses: any other access has no place
// on them, and cutting its address down would land it on some other slave.
bool fits_32bit_bus(uint64_t address, unsigned int length);

}  // namespace tlm_helper
