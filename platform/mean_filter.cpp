#include "platform/mean_filter.h"

namespace mean_filter {

namespace {

unsigned clamp(int value, unsigned last) {
    if (value < 0) return 0;
    if (static_cast<unsigned>(value) > last) return last;
    return static_cast<unsigned>(value);
}

// The value a wrapped signed 32-bit sum would hold. Unsigned arithmetic wraps without undefined behaviour;
// this converts back without relying on the implementation's narrowing rule.
int32_t to_signed(uint32_t value) {
    return value <= 0x7FFFFFFFu ? static_cast<int32_t>(value)
                                : static_cast<int32_t>(static_cast<int64_t>(value) - 0x100000000LL);
}

}  // namespace

uint64_t buffer_offset(uint32_t base, uint32_t index) {
    return static_cast<uint64_t>(base) + static_cast<uint64_t>(index) * buffer_stride;
}

int32_t filter_pixel(const int32_t* image, const int32_t* kernel, unsigned x, unsigned y) {
    const int reach = kernel_side / 2;
    uint32_t sum = 0;
    for (int dy = -reach; dy <= reach; ++dy) {
        const unsigned row = clamp(static_cast<int>(y) + dy, height - 1);
        for (int dx = -reach; dx <= reach; ++dx) {
            const unsigned column = clamp(static_cast<int>(x) + dx, width - 1);
            const uint32_t pixel = static_cast<uint32_t>(image[row * width + column]);
            const uint32_t weight = static_cast<uint32_t>(kernel[(dy + reach) * kernel_side + (dx + reach)]);
            sum += pixel * weight;
        }
    }
    // |INT32_MIN / 49| fits, so the absolute value cannot overflow.
    int32_t mean = to_signed(sum) / static_cast<int32_t>(kernel_size);
    if (mean < 0) mean = -mean;
    return mean & 0xFF;
}

void filter_image(const int32_t* image, const int32_t* kernel, int32_t* output) {
    for (unsigned y = 0; y < height; ++y) {
        for (unsigned x = 0; x < width; ++x) output[y * width + x] = filter_pixel(image, kernel, x, y);
    }
}

}  // namespace mean_filter
