/*
 * Turns register values into a checked place for a line block, and a refusal into its report text.
 * The bounds that locate returns carry both the verdict and the numbers refusal_message prints.
 */
#include "platform/line_block.h"

#include <cinttypes>
#include <cstdio>

namespace line_block {

bounds locate(uint32_t base, uint32_t count, uint32_t index, uint64_t window_size) {
    bounds block{refusal::none, count, base, 0};
    // An empty block returns before the window is looked at, with `offset` still at `base`
    // whatever the index.
    if (count == 0) return block;
    if (count > max_records) {
        block.refused = refusal::too_many_records;
        return block;
    }
    // count <= 2^20, so none of these products can overflow 64 bits.
    const uint64_t bytes = static_cast<uint64_t>(count) * record_size;
    // With base 0x1000, 100 records and index 1, a block is 1600 (0x640) bytes and the offset is
    // 0x1640.
    block.offset = static_cast<uint64_t>(base) + static_cast<uint64_t>(index) * bytes;
    // The offset is tested first because the subtraction would wrap for an offset past the window.
    // A block ending exactly at `window_size` is accepted.
    if (block.offset > window_size || bytes > window_size - block.offset) {
        block.refused = refusal::outside_window;
        return block;
    }
    block.byte_count = static_cast<uint32_t>(bytes);
    return block;
}

std::string refusal_message(const bounds& block, uint64_t window_size) {
    char text[200];
    switch (block.refused) {
        case refusal::none:
            return {};
        case refusal::too_many_records:
            snprintf(text, sizeof text,
                     "Line block of %" PRIu32 " records refused: a frame holds at most %" PRIu32
                     " records; the frame is sent without lines.\n",
                     block.count, max_records);
            break;
        case refusal::outside_window:
            snprintf(text, sizeof text,
                     "Line block of %" PRIu32 " records at offset 0x%" PRIx64
                     " refused: it ends past the DDR window of 0x%" PRIx64
                     " bytes; the frame is sent without lines.\n",
                     block.count, block.offset, window_size);
            break;
    }
    return text;
}

}  // namespace line_block
