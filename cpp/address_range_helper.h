#pragma once

#include <cstdint>
#include <string>

#include "cpp/address_range.h"

namespace address_range_helper {

// The window configured under `name` + "_range". When that key is absent and the key holds "_services", the
// first "_services" is dropped and the shorter key is tried: a behaviour object thus finds its structural
// module's window. No entry gives {0, 0}.
address_range get_address_range(std::string name);

// high - base + 1 in 32 bits (so {0, 0xFFFFFFFF} has size 0).
uint32_t get_size(address_range range);

}  // namespace address_range_helper
