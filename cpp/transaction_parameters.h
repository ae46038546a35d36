#pragma once

#include <cstdint>

// One register access as the FIFO bus register adapters see it.
struct transaction_parameters {
    uint32_t source_id;  // 0xFFFFFFFF when the payload carries no IdExtension
    uint32_t address;    // low 32 bits of the payload address
    uint32_t offset;     // the register offset the caller passed
    uint32_t length;     // data length in bytes
    uint32_t* data;      // the payload's data, read as 32-bit words
};
