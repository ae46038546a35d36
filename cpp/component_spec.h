#pragma once

#include <cstdint>

// Component kinds of the registry's `type` column. 0 is never stored: the registry answers it for an id it
// does not know.
enum component_type : uint32_t {
    COMPONENT_MODULE = 1,  // hardware module or software task
    COMPONENT_DEVICE = 2,  // interconnect, FIFO module, memory-mapped slave, memory, processor
    COMPONENT_PROCESSOR_FIFO_ADAPTER = 3,  // processor FIFO adapter
    COMPONENT_REGISTER_FILE = 4            // register file
};

// One row of the component table.
struct component_spec {
    uint32_t id;
    // 0 little-endian, 1 big-endian; 0xFFFFFFFF (or any other value) none given: the host's order applies.
    uint32_t endianness;
    uint32_t type;
};
