#pragma once

#include <cstdint>
#include <tlm>

#include "cpp/transaction_parameters.h"

namespace tlm_helper {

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
