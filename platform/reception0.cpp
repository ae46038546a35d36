#include "platform/reception0.h"

#include <string>

#include "cpp/display_redirect.h"
#include "cpp/run_stop.h"
#include "platform/client_handler.h"
#include "platform/platform_numbers.h"

namespace {

enum : unsigned {
    start_task = component_id::task8,   // sends the start word
    buffer_task = component_id::task1,  // learns the buffer being filled and acknowledges it
    ddr = component_id::soc_ddr,
};

constexpr uint32_t image_width = image_geometry::received_width;
constexpr uint32_t image_height = image_geometry::received_height;
constexpr uint32_t image_bytes = image_width * image_height;
constexpr uint32_t image_words = image_bytes / 4;

}  // namespace

reception0::reception0(const sc_core::sc_module_name& name, double period_value, sc_core::sc_time_unit unit,
                       unsigned id, unsigned char priority, bool verbose, const char* service)
    : abstract_module(name, period_value, unit, id, priority, verbose) {
    SC_THREAD(thread);
    // Room for the image buffer, which lives on the thread's stack.
    set_stack_size(0xc800000);
    link.reset(new client_handler(this->name(), image_client_host, service));
}

reception0::~reception0() = default;

void reception0::thread() {
    buffer_index = 0;
    consumer_index = 0;
    hw_compute_latency(1);

    uint32_t start = 0;
    ModuleRead(start_task, OMBRIX_WAIT_FOREVER, &start, 1);

    // Whole words, so that the received bytes go to DDR unchanged and in order.
    uint32_t image[image_words];
    try {
        for (unsigned images = 1;; ++images) {
            // Announced before the image is received: the software counts on it, even when the receive fails.
            ModuleWrite(buffer_task, OMBRIX_WAIT_FOREVER, &buffer_index, 1);
            const uint64_t offset = static_cast<uint64_t>(buffer_index) * image_bytes;
            if (link->error != 0) {
                OmbrixPrint("%s socket not ready", name());
                return;
            }
            const wait_description waiting{name(), "image " + std::to_string(images) +
                                                       " from the image client (port " + link->service + ")"};
            if (!get_image_by_socket(link->sock, image, image_width, image_height, waiting)) {
                OmbrixPrint("%s error while getting image from socket", name());
                return;
            }
            DeviceWrite(ddr, offset, image, image_words);
            is_output_fifo_full();
            buffer_index = (buffer_index + 1) & 1;
            hw_compute_latency(1);
        }
    } catch (const link_stopped&) {
        // The run is ending while the image is awaited. No image came, so the module neither reports a
        // failure nor goes on; the kernel is asked to carry the stop out now, since whoever requested it may
        // have left that to another process (the processor link's end to the APU's thread). The cause noted
        // first, by the requester, stays.
        stop_run(stop_cause::requested);
    }
}

void reception0::is_output_fifo_full() {
    ModuleRead(buffer_task, OMBRIX_WAIT_FOREVER, &consumer_index, 1);
    if (((buffer_index + 1) & 1) != consumer_index) return;
    // Task 1 still holds the buffer that would be filled next. One more word releases it; it is not tested
    // again.
    OmbrixPrint("reception is waiting for resizing...\n");
    ModuleRead(buffer_task, OMBRIX_WAIT_FOREVER, &consumer_index, 1);
    OmbrixPrint("reception is waiting for resizing...DONE\n");
}
