#pragma once

#include <cstdint>
#include <string>

// Where the display module finds a frame's line block in DDR. The block's place and size come from registers
// the embedded software writes, so they are checked before anything is allocated or read.
namespace line_block {

constexpr uint32_t record_size = 16;
// Largest block a frame may carry (16 MiB of records); a larger count is refused rather than allocated.
constexpr uint32_t max_records = 1u << 20;

enum class refusal {
    none,
    too_many_records,  // more than max_records
    outside_window,    // the block would end past the end of the DDR window
};

struct bounds {
    refusal refused;
    uint32_t count;       // records asked for
    uint64_t offset;      // device offset of the block
    uint32_t byte_count;  // count x 16; 0 when refused
};

// Block `index` of blocks of `count` records each, block 0 starting at device offset `base`: block n starts
// at base + n x count x 16, so block 1 follows block 0 directly. All arithmetic is 64-bit. `window_size` is
// the number of device offsets from 0 on that reach the device's window on the bus. An empty block is never
// refused: nothing is read for it.
bounds locate(uint32_t base, uint32_t count, uint32_t index, uint64_t window_size);

// The report text for a refused block (one line, ending in a newline); empty when nothing was refused.
std::string refusal_message(const bounds& block, uint64_t window_size);

}  // namespace line_block
