#pragma once

#include <cstddef>

// Records the largest single allocation made between start() and stop(), to show that a length announced by
// the data is not allocated before the bytes arrive. Linking this replaces the global operator new.
namespace allocation_probe {

void start();
// The largest allocation request since start(), in bytes.
size_t stop();

}  // namespace allocation_probe
