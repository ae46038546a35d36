#include "platform/filtering0.h"

#include "platform/platform_numbers.h"

namespace {

enum : unsigned {
    input_task = component_id::task1,   // hands over the input buffers
    output_task = component_id::task4,  // takes the output buffers
    register_file = component_id::register_file0,
    input_base_register = register_file3::filtering_input_base,
    output_base_register = register_file3::filtering_output_base,
    ddr = component_id::soc_ddr,
};

// Per output pixel: the 7 x 7 sum, then the division and store.
constexpr int sum_latency = 60;
constexpr int store_latency = 6;
constexpr int iteration_latency = 4;

}  // namespace

filtering0::filtering0(const sc_core::sc_module_name& name, double period_value, sc_core::sc_time_unit unit,
                       unsigned id, unsigned char priority, bool verbose)
    : abstract_module(name, period_value, unit, id, priority, verbose), input_image(), output_image() {
    // Equal weights make every pixel under the kernel count the same.
    for (int32_t& weight : filter_kernel) weight = 1;
    SC_THREAD(thread);
    set_stack_size(0x400000);
}

void filtering0::thread() {
    head = 0;
    tail = 0;
    output_fifo[0] = 0;
    output_fifo[1] = 0;
    output_fifo_index = 0;
    hw_compute_latency(1);
    for (;;) {
        is_input_fifo_empty();
        uint32_t input_base = 0;
        RegisterRead(register_file, input_base_register, &input_base);
        DeviceRead(ddr, mean_filter::buffer_offset(input_base, tail), input_image, mean_filter::pixel_count);
        convolution();
        update_output_fifo();
        output_fifo_index = 0;
        is_output_fifo_full();
        tail = (tail + 1) & 1;
        hw_compute_latency(iteration_latency);
    }
}

// With tail 0, an answer of 1 lets the frame start at once, while an answer of 0 makes the module
// block for a second word, which is not compared again.
void filtering0::is_input_fifo_empty() {
    ModuleWrite(input_task, OMBRIX_WAIT_FOREVER, &tail, 1);
    ModuleRead(input_task, OMBRIX_WAIT_FOREVER, &head, 1);
    // The software's protocol: an answer equal to the index asked for is followed by exactly one more word.
    if (head == tail) ModuleRead(input_task, OMBRIX_WAIT_FOREVER, &head, 1);
}

uint64_t filtering0::get_output_address() {
    uint32_t output_base = 0;
    RegisterRead(register_file, output_base_register, &output_base);
    return mean_filter::buffer_offset(output_base, output_fifo[output_fifo_index]);
}

void filtering0::convolution() {
    // Taken before the filter runs: the index changes only after the image is written.
    const uint64_t output_offset = get_output_address();
    for (unsigned y = 0; y < mean_filter::height; ++y) {
        for (unsigned x = 0; x < mean_filter::width; ++x) {
            const int32_t value = mean_filter::filter_pixel(input_image, filter_kernel, x, y);
            hw_compute_latency(sum_latency);
            output_image[y * mean_filter::width + x] = value;
            hw_compute_latency(store_latency);
        }
    }
    DeviceWrite(ddr, output_offset, output_image, mean_filter::pixel_count);
}

// Must follow the DDR write, since the word sent moves the output task on. After buffer 0 is
// written, slot 0 becomes 1 and 1 is sent.
void filtering0::update_output_fifo() {
    output_fifo[output_fifo_index] = (output_fifo[output_fifo_index] + 1) & 1;
    ModuleWrite(output_task, OMBRIX_WAIT_FOREVER, &output_fifo[output_fifo_index], 1);
}

void filtering0::is_output_fifo_full() {
    uint32_t& answer = output_fifo[output_fifo_index + 1];
    ModuleRead(output_task, OMBRIX_WAIT_FOREVER, &answer, 1);
    // Task 4 reporting the buffer just written is followed by exactly one more word.
    if (((output_fifo[output_fifo_index] + 1) & 1) == answer) {
        ModuleRead(output_task, OMBRIX_WAIT_FOREVER, &answer, 1);
    }
}
