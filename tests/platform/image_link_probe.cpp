// The simulator's driver over a small platform that holds what the end of a run keeps (the monitor engine
// with its plug-in, the reset manager for the stop file, the APU on a processor peer for the end request) and
// one image module on its link to the image client, its software tasks played by the process "software":
//   image_link_probe <peer port> <image client port> <warn after ms> <warn repeat ms> <mode> [value value]
// Modes:
//   reception                    reception0 is started and takes images for as long as they come
//   display                      display0 sends frames of 1 MiB of line records each, for ever
//   filtering <input> <output>   filtering0 filters one image from and to the buffers at these device offsets
//                                (registers 9 and 30); then the software stops the run
//   display_block <count> <base> [frames]
//                                display0 shows one frame (or that many) of blocks of that many records,
//                                block 0 at that device offset (registers 27 and 29); then the software stops
//                                the run
// The configuration index in the working directory holds the records of the reset manager, the monitor
// engine and the module (tests/platform/image_link_test.cpp writes them).
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <systemc>

#include "cpp/monitor_engine.h"
#include "cpp/reset_manager.h"
#include "cpp/run_stop.h"
#include "cpp/zynq_ultrascale_apu.h"
#include "platform/client_socket_helper.h"
#include "platform/simulation_driver.h"
#include "tests/platform/image_module_fixture.h"

using namespace image_test;

namespace {

std::string peer_port;
std::string client_port;
std::string mode;
uint32_t values[3] = {0, 0, 1};

enum : uint32_t {
    input_base_register = 9,
    count_register = 27,
    base_register = 29,
    output_base_register = 30,
    frame_records = 1u << 16,
};

struct software : sc_core::sc_module {
    SC_HAS_PROCESS(software);
    software(const sc_core::sc_module_name& name, reception_platform* reception,
             filtering_platform* filtering, display_platform* display)
        : sc_core::sc_module(name), reception(reception), filtering(filtering), display(display) {
        SC_THREAD(run);
    }

    reception_platform* reception;
    filtering_platform* filtering;
    display_platform* display;

    void run() {
        if (reception != nullptr) {
            put_word(reception->from_start_task, 1);
            // Every image is acknowledged with the buffer just written.
            for (;;) put_word(reception->from_buffer_task, get_word(reception->to_buffer_task));
        }
        if (filtering != nullptr) {
            filtering->set_register(input_base_register, values[0]);
            filtering->set_register(output_base_register, values[1]);
            put_word(filtering->from_input_task, get_word(filtering->to_input_task) ^ 1);
            put_word(filtering->from_output_task, get_word(filtering->to_output_task));
            // Asked for the next input: the image is done.
            get_word(filtering->to_input_task);
            stop_run(stop_cause::requested);
            return;
        }
        const bool one_frame = mode == "display_block";
        display->set_register(count_register, one_frame ? values[0] : frame_records);
        display->set_register(base_register, one_frame ? values[1] : 0x1000);
        for (uint32_t frames = 0;; ++frames) {
            const uint32_t tail = get_word(display->to_line_task);
            if (one_frame && frames == values[2]) break;
            // The memory keeps no record of the reads of earlier frames.
            display->ddr.clear();
            put_word(display->from_line_task, tail ^ 1);
        }
        stop_run(stop_cause::requested);
    }
};

struct probe_platform {
    monitor_engine engine{"monitor_engine"};
    reset_manager resets{"reset_manager0", 10, sc_core::SC_NS, false};
    zynq_ultrascale_apu apu{"zynq_ultrascale_apu0", 10, "127.0.0.1", peer_port, false, false};
    sc_core::sc_signal<bool> reset_line{"reset_line"};
    sc_core::sc_signal<bool> irq{"irq"};
    test_support::RecordingSlave bus;
    std::unique_ptr<reception_platform> reception;
    std::unique_ptr<filtering_platform> filtering;
    std::unique_ptr<display_platform> display;
    std::unique_ptr<software> tasks;

    probe_platform() {
        resets.reset(reset_line);
        apu.irq_in(irq);
        apu.axi_master(bus);
        apu.attach(&engine);
        abstract_module* module = nullptr;
        if (mode == "reception") {
            reception.reset(new reception_platform(client_port, routing::from_index));
            module = &reception->module;
        } else if (mode == "filtering") {
            filtering.reset(new filtering_platform(routing::from_index));
            module = &filtering->module;
        } else {
            display.reset(new display_platform(client_port, false, routing::from_index));
            module = &display->module;
        }
        module->attach(&engine);
        tasks.reset(new software("software", reception.get(), filtering.get(), display.get()));
    }
};

}  // namespace

int sc_main(int argc, char* argv[]) {
    if (argc < 6) return 64;
    peer_port = argv[1];
    client_port = argv[2];
    set_link_wait_warning(std::chrono::milliseconds(std::atol(argv[3])),
                          std::chrono::milliseconds(std::atol(argv[4])));
    mode = argv[5];
    for (int i = 0; i < 3 && 6 + i < argc; ++i)
        values[i] = static_cast<uint32_t>(std::strtoul(argv[6 + i], nullptr, 0));
    return run_simulation<probe_platform>();
}
