#include "platform/display0.h"

#include <string>
#include <vector>

#include "cpp/OmbrixDisplayImpl.h"
#include "cpp/display_redirect.h"
#include "cpp/run_stop.h"
#include "platform/client_handler.h"
#include "platform/line_points.h"
#include "platform/platform_numbers.h"
#include "platform/zorvik_throughput.h"

namespace {

enum : unsigned {
    line_task = component_id::task7,  // lays out the line blocks
    register_file = component_id::register_file0,
    first_register = register_file3::display_first,  // registers first to last are read every frame
    register_count = register_file3::display_last - first_register + 1,
    ddr = component_id::soc_ddr,
};

// Indices into the registers read every frame.
enum : unsigned {
    records_per_block = register_file3::display_record_count - first_register,
    block_base = register_file3::display_block_base - first_register,
};

}  // namespace

display0::display0(const sc_core::sc_module_name& name, double period_value, sc_core::sc_time_unit unit,
                   unsigned id, unsigned char priority, bool verbose, const char* service)
    : abstract_module(name, period_value, unit, id, priority, verbose) {
    SC_THREAD(thread);
    set_stack_size(0xc800000);
    link.reset(new client_handler(this->name(), image_client_host, service));
}

display0::~display0() = default;

uint64_t display0::get_timer_value() const { return sc_core::sc_time_stamp().value(); }

void display0::thread() {
    head = 0;
    tail = 0;
    // Kept from frame to frame: a failed read leaves the previous value.
    uint32_t registers[register_count] = {0, 0, 0, 0, 0};
    // Lives as long as the process.
    std::unique_ptr<zorvik_throughput> meter(new zorvik_throughput([this] { return get_timer_value(); }));
    try {
        for (;;) {
            ++frames;
            hw_compute_latency(1);
            // The frame's time runs from here to the reading below: the wait for task 7, the registers and
            // the DDR read. Sending takes no simulated time.
            meter->reset();
            ModuleWrite(line_task, OMBRIX_WAIT_FOREVER, &tail, 1);
            is_input_fifo_empty();
            for (unsigned i = 0; i < register_count; ++i) {
                RegisterRead(register_file, first_register + i, &registers[i]);
            }
            show_lines(registers[block_base], registers[records_per_block]);
            tail = (tail + 1) & 1;
            const throughput_value reading = meter->get_throughput();
            OmbrixPrint("%f frames/second\n", 1.0 / reading.seconds);
            // Also when the link is down: the send then fails with its own message.
            send_duration(link->sock, reading.seconds, sending());
        }
    } catch (const link_stopped&) {
        // The run is ending while the results wait for room: as in reception0, no failure is reported, the
        // frames do not go on, and the kernel carries the stop out now.
        stop_run(stop_cause::requested);
    }
}

wait_description display0::sending() const {
    return {name(), "room to send the results of frame " + std::to_string(frames) +
                        " to the image client (port " + link->service + ")"};
}

void display0::is_input_fifo_empty() {
    ModuleRead(line_task, OMBRIX_WAIT_FOREVER, &head, 1);
    if (head != tail) return;
    // The software's protocol: an answer equal to the block asked for is followed by exactly one more word.
    if (is_verbose()) {
        OmbrixPrintVerbose("Display", "Input FIFO is empty  - head = %d tail = %d", head, tail);
    }
    ModuleRead(line_task, OMBRIX_WAIT_FOREVER, &head, 1);
}

void display0::show_lines(uint32_t base, uint32_t count) {
    // In 64 bits: block 1 of a block near the top of the 32-bit range must not wrap round to a low offset.
    const uint64_t offset =
        static_cast<uint64_t>(base) + static_cast<uint64_t>(tail) * count * sizeof(line_points);
    // The count comes from a register the software writes: a block that cannot lie in DDR is refused as its
    // read would be, before room for it is allocated. The refusal stops the module, which never returns here.
    if (!DeviceReadFits<line_points>(ddr, offset, count)) return;
    std::vector<line_points> lines(count);
    DeviceRead(ddr, offset, lines.data(), count);
    if (link->error != 0) {
        OmbrixPrint("%s socket not ready", name());
        return;
    }
    if (!send_lines(link->sock, lines.data(), count, sending())) {
        OmbrixPrint("%s error while sending image to socket", name());
    }
}
