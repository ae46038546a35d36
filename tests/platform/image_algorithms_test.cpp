// The image modules' computations that stand on their own: the 7 x 7 mean filter and its buffer offsets.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/mean_filter.h"

namespace {

using image = std::vector<int32_t>;

// Weights of 1 make the filter a plain mean: a uniform 300 sums to 49 x 300, and dividing by 49
// gives back 300 before the mask.
const std::vector<int32_t> ones(mean_filter::kernel_size, 1);

image uniform(int32_t value) { return image(mean_filter::pixel_count, value); }

// Row by row, so (80, 60) lands at 60 * width + 80. The index is unchecked: x and y must lie
// inside the image.
image impulse(unsigned x, unsigned y, int32_t value) {
    image in(mean_filter::pixel_count, 0);
    in[y * mean_filter::width + x] = value;
    return in;
}

// True in the square of side 2 * reach + 1 around (cx, cy); reach 3 gives the 7 x 7 pixels whose
// window covers an interior impulse. The larger coordinate comes first in the subtraction, since
// unsigned 0 - 80 would wrap to a huge distance.
bool within(unsigned x, unsigned y, unsigned cx, unsigned cy, unsigned reach) {
    const auto d = [](unsigned a, unsigned b) { return a > b ? a - b : b - a; };
    return d(x, cx) <= reach && d(y, cy) <= reach;
}

// A negative expected value marks a pixel the case says nothing about. That leaves real
// expectations unambiguous, as masked results lie in 0 to 255.
TEST(mean_filter, documented_results) {
    struct Case {
        const char* name;
        image input;
        std::function<int32_t(unsigned x, unsigned y)> expected;
    };
    const Case cases[] = {
        {"uniform 0", uniform(0), [](unsigned, unsigned) { return 0; }},
        {"uniform 255, borders included", uniform(255), [](unsigned, unsigned) { return 255; }},
        {"uniform 300 masks to 44", uniform(300), [](unsigned, unsigned) { return 44; }},
        {"uniform 256 masks to 0", uniform(256), [](unsigned, unsigned) { return 0; }},
        {"interior impulse of 49 x 3", impulse(80, 60, 49 * 3),
         [](unsigned x, unsigned y) { return within(x, y, 80, 60, 3) ? 3 : 0; }},
        {"impulse of -100: |-100 / 49| truncated is 2", impulse(40, 30, -100),
         [](unsigned x, unsigned y) { return within(x, y, 40, 30, 3) ? 2 : 0; }},
        {"impulse of -48 truncates to 0", impulse(40, 30, -48), [](unsigned, unsigned) { return 0; }},
        // At the corner the pixel counts 16 times for (0, 0): rows and columns -3 to 0 all clamp to 0.
        {"corner impulse of 245", impulse(0, 0, 245),
         [](unsigned x, unsigned y) {
             // (4 - x) x (4 - y) copies of 245 = 49 x 5: 80 at (0, 0), 5 at (3, 3), 0 from (4, 4) on.
             if (x <= 3 && y <= 3) return static_cast<int32_t>((4 - x) * (4 - y) * 5);
             // The condition above also keeps 4 - x from wrapping: at x = 5 the unsigned
             // difference would be 4294967295.
             return 0;
         }},
        {"corner impulse of 49 x 20 masks 320 to 64", impulse(0, 0, 49 * 20),
         [](unsigned x, unsigned y) { return x == 0 && y == 0 ? 64 : (x <= 3 && y <= 3 ? -1 : 0); }},
        {"far corner impulse of 245", impulse(159, 119, 245),
         [](unsigned x, unsigned y) { return x == 159 && y == 119 ? 80 : (x == 156 && y == 116 ? 5 : -1); }},
    };
    for (const Case& c : cases) {
        // No case expects -7, so a pixel the filter fails to write counts as a mismatch wherever a
        // value is stated.
        image out(mean_filter::pixel_count, -7);
        mean_filter::filter_image(c.input.data(), ones.data(), out.data());
        int mismatches = 0;
        for (unsigned y = 0; y < mean_filter::height; ++y) {
            for (unsigned x = 0; x < mean_filter::width; ++x) {
                const int32_t want = c.expected(x, y);
                if (want < 0) continue;  // not stated for this case
                const int32_t got = out[y * mean_filter::width + x];
                // The count rises only on a difference and covers them all, while just the first
                // three are printed; a wholly wrong image would otherwise give 19200 messages.
                if (got != want && ++mismatches <= 3)
                    ADD_FAILURE() << c.name << " at (" << x << ", " << y << "): " << got << ", expected "
                                  << want;
            }
        }
        EXPECT_EQ(mismatches, 0) << c.name;
        // Per pixel and for the whole image alike.
        EXPECT_EQ(mean_filter::filter_pixel(c.input.data(), ones.data(), 0, 0), out[0]) << c.name;
    }
}

// The last case needs the 64-bit result: 0xFFFFFFFF + 19200 is 4294986495, which 32 bits would cut
// to 19199.
TEST(mean_filter, buffer_offsets_do_not_wrap) {
    struct Case {
        uint32_t base;
        uint32_t index;
        uint64_t offset;
    };
    // Buffer 1 lies 19200 bytes after buffer 0, the stride the embedded software expects.
    const Case cases[] = {
        {0, 0, 0},
        {0, 1, 19200},
        {0x1000, 1, 0x1000 + 19200},
        {0xFFFFFFFF, 1, 0xFFFFFFFFull + 19200},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mean_filter::buffer_offset(c.base, c.index), c.offset) << c.base << " index " << c.index;
}

}  // namespace
