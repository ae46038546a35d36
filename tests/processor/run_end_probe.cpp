// The simulator's driver with a small platform around the APU, so that tests can check from outside how each
// way of ending a run with a processor peer shows: exit status, standard output, the end request to the
// peer, `end_of_simulation`.
//   run_end_probe <case> <port>
// The platform: the monitor engine, the APU connecting to <port>, the simulation helper behind the processing
// side's interconnect on the APU's master port, the reset manager (with its stop-file watcher) and, for some
// cases, a module of its own. The index in the working directory says which components have their
// configuration.
#include <stdio_ext.h>

#include <cstdio>
#include <memory>
#include <string>
#include <systemc>

#include "cpp/abstract_module.h"
#include "cpp/axi4_interconnect.h"
#include "cpp/monitor_engine.h"
#include "cpp/ombrixlib_global.h"
#include "cpp/reset_manager.h"
#include "cpp/simulation_helper.h"
#include "cpp/zynq_ultrascale_apu.h"
#include "platform/simulation_driver.h"

namespace {

std::string chosen;
std::string peer_port;

// The simulation helper at its platform address, as the processing side's interconnect routes to it.
const ombrixlib_global::bus_connection bus_rows[] = {{0, {22, 0xA4002000u, 0xA4002FFFu}, nullptr}};
const ombrixlib_global::bus_container bus_map = {1, bus_rows};

// A hardware module that goes wrong one delta cycle after the start, while the APU waits for its peer.
class failing_module : public abstract_module {
public:
    SC_HAS_PROCESS(failing_module);
    explicit failing_module(const sc_core::sc_module_name& name)
        : abstract_module(name, 10, sc_core::SC_NS, 6, 0, false) {
        SC_THREAD(run);
    }

private:
    void run() {
        wait(sc_core::SC_ZERO_TIME);
        if (chosen == "process_error_report") SC_REPORT_ERROR("run_end_probe", "error raised by a process");
        unsigned word = 0;
        // No route to module 9: a misused module API.
        ModuleRead(9, OMBRIX_WAIT_FOREVER, &word, 1);
        printf("%s went on\n", name());
    }
};

// The platform's threads print from their start (the link's warnings, "unimplemented!"): standard output
// must be set up (unbuffered) before it is built. glibc gives an unbuffered stream a buffer of one byte.
struct output_check {
    output_check() {
        if (__fbufsize(stdout) != 1)
            printf("standard output is still buffered while the platform is built\n");
    }
};

struct apu_platform {
    output_check before_the_threads;
    monitor_engine engine{"monitor_engine"};
    sc_core::sc_signal<bool> irq{"irq"};
    sc_core::sc_signal<bool> reset{"reset"};
    zynq_ultrascale_apu apu{"zynq_ultrascale_apu0", 10, "127.0.0.1", peer_port, false, false};
    axi4_interconnect bus{
        "zynq_ultrascale_interconnect0", 11, 10.0, sc_core::SC_NS, 4, 1, 1, 1, &bus_map, false};
    simulation_helper helper{"simulation_helper0", 22, 10.0, sc_core::SC_NS, false};
    reset_manager resets{"reset_manager0", 10.0, sc_core::SC_NS, false};
    std::unique_ptr<failing_module> module;

    apu_platform() {
        if (chosen == "module_api_misuse" || chosen == "process_error_report" ||
            chosen.rfind("module_without_entry", 0) == 0)
            module.reset(new failing_module("reception0"));
        apu.irq_in(irq);
        // One case sends the processor's bus accesses to its own DDR: each goes back to the peer while open.
        if (chosen == "peer_closing_during_ddr_access") {
            apu.axi_master(apu.ddr);
        } else {
            apu.axi_master(bus.master_exports[0]);
        }
        bus.slave_ports[0](helper.bus_export);
        resets.reset(reset);
        apu.attach(&engine);
        if (module) module->attach(&engine);
    }
};

}  // namespace

int sc_main(int argc, char* argv[]) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s <case> <port>\n", argv[0]);
        return 64;
    }
    chosen = argv[1];
    peer_port = argv[2];
    return run_simulation<apu_platform>();
}
