// Runs the filtering module over images for the reference test: reads whole 160 x 120 images of
// little-endian int32 from standard input, hands each to the module through DDR as software task 1 would, and
// writes what the module left in its output buffer, the same way, to the file named by its argument (the
// kernel prints its own messages to standard output).
#include <cstdint>
#include <cstdio>
#include <systemc>
#include <vector>

#include "tests/platform/image_module_fixture.h"

using namespace image_test;

namespace {

enum : uint32_t {
    pixels = 160 * 120,
    stride = 19200,
    // Bases away from 0, so that an offset that forgets them shows.
    input_base = 0x00300000,
    output_base = 0x00600000,
};

struct reference_driver : sc_core::sc_module {
    SC_HAS_PROCESS(reference_driver);
    reference_driver(const sc_core::sc_module_name& name, filtering_platform& p,
                     std::vector<std::vector<int32_t>> images)
        : sc_module(name), p(p), images(std::move(images)) {
        SC_THREAD(run);
    }

    filtering_platform& p;
    std::vector<std::vector<int32_t>> images;
    std::vector<std::vector<int32_t>> outputs;

    void run() {
        p.set_register(9, input_base);
        p.set_register(30, output_base);
        for (size_t k = 0; k < images.size(); ++k) {
            const uint32_t tail = get_word(p.to_input_task);
            write_words(p.ddr, ddr_bus_base + input_base + tail * stride, images[k]);
            p.ddr.clear();
            put_word(p.from_input_task, tail ^ 1);
            // The index of the next output buffer; the one written is the other.
            const uint32_t next = get_word(p.to_output_task);
            outputs.push_back(read_words(p.ddr, ddr_bus_base + output_base + (next ^ 1) * stride, pixels));
            put_word(p.from_output_task, next);
        }
        sc_core::sc_stop();
    }
};

}  // namespace

int sc_main(int argc, char* argv[]) {
    if (argc != 2) {
        fprintf(stderr, "usage: filtering_probe OUTPUT < images\n");
        return 2;
    }
    std::vector<std::vector<int32_t>> images;
    std::vector<int32_t> image(pixels);
    while (fread(image.data(), sizeof(int32_t), image.size(), stdin) == image.size()) images.push_back(image);

    filtering_platform p;
    reference_driver driver("driver", p, images);
    sc_core::sc_start();
    if (driver.outputs.size() != images.size()) {
        fprintf(stderr, "filtering_probe: %zu of %zu images filtered\n", driver.outputs.size(),
                images.size());
        return 1;
    }
    FILE* file = fopen(argv[1], "wb");
    if (file == nullptr) {
        perror(argv[1]);
        return 2;
    }
    for (const std::vector<int32_t>& out : driver.outputs)
        fwrite(out.data(), sizeof(int32_t), out.size(), file);
    return fclose(file) == 0 ? 0 : 2;
}
