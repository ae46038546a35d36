// Runs the mean filter for the reference test: reads the 49 kernel words, then whole images of 19200 words,
// all little-endian int32, from standard input, and writes each filtered image to standard output the same
// way.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/mean_filter.h"

int main() {
    std::vector<int32_t> kernel(mean_filter::kernel_size);
    if (fread(kernel.data(), sizeof(int32_t), kernel.size(), stdin) != kernel.size()) {
        fprintf(stderr, "mean_filter_probe: no kernel on standard input\n");
        return 2;
    }
    std::vector<int32_t> in(mean_filter::pixel_count), out(mean_filter::pixel_count);
    while (fread(in.data(), sizeof(int32_t), in.size(), stdin) == in.size()) {
        mean_filter::filter_image(in.data(), kernel.data(), out.data());
        fwrite(out.data(), sizeof(int32_t), out.size(), stdout);
    }
    return 0;
}
