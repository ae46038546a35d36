#pragma once

#include <cstdint>

#include "platform/platform_numbers.h"

// The image filter of the filtering module: a 7 x 7 mean with clamped borders over a 160 x 120 image of
// 32-bit pixel values, giving 8-bit results held in 32-bit words.
namespace mean_filter {

constexpr unsigned width = image_geometry::filtered_width;
constexpr unsigned height = image_geometry::filtered_height;
constexpr unsigned pixel_count = width * height;
constexpr unsigned kernel_side = 7;
constexpr unsigned kernel_size = kernel_side * kernel_side;

// Distance in bytes between buffer 0 and buffer 1 of a side (image_geometry: the buffers overlap).
constexpr uint32_t buffer_stride = image_geometry::filtered_buffer_stride;

// Device offset of buffer `index` of a side whose buffer 0 starts at `base`. Computed in 64 bits: a base near
// the top of the 32-bit range must not wrap round to a low offset.
uint64_t buffer_offset(uint32_t base, uint32_t index);

// One output pixel at column x, row y: the sum of the 7 x 7 neighbourhood weighted by `kernel` (row-major, 49
// entries) wraps as a signed 32-bit value would, then |sum / 49| truncated toward zero, AND 0xFF.
// Coordinates outside the image clamp to its edge.
int32_t filter_pixel(const int32_t* image, const int32_t* kernel, unsigned x, unsigned y);

// The whole image, row by row.
void filter_image(const int32_t* image, const int32_t* kernel, int32_t* output);

}  // namespace mean_filter
