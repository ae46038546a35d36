#pragma once

#include <cstdint>

// The register window that one side of a FIFO shows the processor: four 32-bit registers chosen by the low
// four bits of the address. The processor FIFO adapter lays the windows out one after another.
namespace fifo_window {

constexpr unsigned shift = 4;                // window n starts at n << shift
constexpr uint32_t size = 1u << shift;       // bytes per window
constexpr uint32_t offset_mask = size - 1u;  // the address bits that choose the register

enum register_offset : uint32_t {
    FIFO_DATA = 0x0,        // read side: pops a word; write side: pushes one
    FIFO_USED = 0x4,        // read side: the words waiting
    FIFO_FREE = 0x4,        // write side: the free room
    FIFO_THRESHOLD = 0x8,   // the side's interrupt threshold
    FIFO_IRQ_ENABLE = 0xC,  // bit 0: the side's interrupt enable (write-only)
};

}  // namespace fifo_window
