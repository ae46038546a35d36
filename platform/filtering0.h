#pragma once

#include <cstdint>
#include <systemc>

#include "cpp/abstract_module.h"
#include "platform/mean_filter.h"

// Middle module of the image pipeline: reads a 160 x 120 image of 32-bit pixel values from DDR, filters it
// with the 7 x 7 mean of mean_filter (66 clock periods per pixel) and writes the 8-bit results as 32-bit
// words back to DDR. Input and output are double-buffered: it exchanges buffer indices with software task 1
// on the input side and with software task 4 on the output side, and reads the buffers' base offsets from
// register file 3.
class filtering0 : public abstract_module {
public:
    SC_HAS_PROCESS(filtering0);
    filtering0(const sc_core::sc_module_name& name, double period_value, sc_core::sc_time_unit unit,
               unsigned id, unsigned char priority, bool verbose);

    void thread();
    // Input hand-shake with task 1.
    void is_input_fifo_empty();
    // Filters the input image into the current output buffer.
    void convolution();
    // Device offset of the current output buffer (reads its base register).
    uint64_t get_output_address();
    // Tells task 4 about the image just written.
    void update_output_fifo();
    // Waits for task 4's acknowledgement.
    void is_output_fifo_full();

private:
    uint32_t head = 0;
    uint32_t tail = 0;
    // [0]: the output buffer index, sent to task 4 after each image; [1]: the index task 4 last sent back.
    uint32_t output_fifo[2] = {0, 0};
    uint32_t output_fifo_index = 0;
    // Members rather than stack data: the thread's stack holds only its frame.
    int32_t input_image[mean_filter::pixel_count];
    int32_t output_image[mean_filter::pixel_count];
    int32_t filter_kernel[mean_filter::kernel_size];
};
