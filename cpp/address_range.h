#pragma once

#include <cstdint>

// A component's bus window.
struct address_range {
    uint32_t base;
    uint32_t high;  // inclusive
};
