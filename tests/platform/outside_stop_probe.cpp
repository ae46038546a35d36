// The simulator's driver over a small platform that holds everything the end of a run must keep: the monitor
// engine with its plug-in (end_of_simulation, the plug-in's end calls), the reset manager (the stop file) and
// the APU on a processor peer (the end request). The module "actor" prints "running" at 100 ns, once the peer
// has had simulated time advance; the peer then keeps the kernel waiting, and a test stops the run from
// outside.
//   outside_stop_probe <peer port> [hold_end | warn]
// With hold_end the actor's end-of-simulation callback, the last one, takes 20 s: a test can act while the
// run is ending. With warn the actor's "running" is a warning report, which flushes every stream.
#include <chrono>
#include <cstdio>
#include <string>
#include <systemc>
#include <thread>

#include "cpp/OmbrixDisplayImpl.h"
#include "cpp/display_redirect.h"
#include "cpp/monitor_engine.h"
#include "cpp/reset_manager.h"
#include "cpp/zynq_ultrascale_apu.h"
#include "platform/simulation_driver.h"
#include "tests/support/recording_slave.h"

namespace {

std::string peer_port;
bool hold_end = false;
bool warn = false;

struct actor : sc_core::sc_module {
    SC_HAS_PROCESS(actor);
    explicit actor(const sc_core::sc_module_name& name) : sc_core::sc_module(name) { SC_THREAD(run); }

    void run() {
        wait(100, sc_core::SC_NS);
        // To standard output and log.txt.
        if (warn) {
            OmbrixPrintWarning("actor", "running\n");
        } else {
            OmbrixPrint("running\n");
        }
    }
    void end_of_simulation() override {
        if (!hold_end) return;
        printf("ending\n");
        std::this_thread::sleep_for(std::chrono::seconds(20));
    }
};

struct probe_platform {
    monitor_engine engine{"monitor_engine"};
    reset_manager resets{"reset_manager0", 10, sc_core::SC_NS, false};
    zynq_ultrascale_apu apu{"zynq_ultrascale_apu0", 10, "127.0.0.1", peer_port, false, false};
    actor last{"actor"};
    sc_core::sc_signal<bool> reset_line{"reset_line"};
    sc_core::sc_signal<bool> irq{"irq"};
    test_support::RecordingSlave slave;

    probe_platform() {
        resets.reset(reset_line);
        apu.irq_in(irq);
        apu.axi_master(slave);
        apu.attach(&engine);
    }
};

}  // namespace

int sc_main(int argc, char* argv[]) {
    if (argc < 2) return 64;
    peer_port = argv[1];
    hold_end = argc > 2 && std::string(argv[2]) == "hold_end";
    warn = argc > 2 && std::string(argv[2]) == "warn";
    return run_simulation<probe_platform>();
}
