// Runs the simulator's driver with a small platform chosen by argv[1], so that tests can check from outside
// how each way of ending a run shows: exit status, standard output, log.txt.
#include <cstdio>
#include <string>
#include <systemc>

#include "cpp/display_redirect.h"
#include "platform/simulation_driver.h"

namespace {

std::string chosen;

// A module whose thread acts at 5 ns and which announces its end-of-simulation callback.
SC_MODULE(actor) {
    SC_HAS_PROCESS(actor);
    actor(const sc_core::sc_module_name& name, bool acts) : sc_core::sc_module(name), acts(acts) {
        SC_THREAD(run);
    }

    bool acts;

    void run() {
        wait(5, sc_core::SC_NS);
        if (!acts) return;
        OmbrixPrint("%s acts\n", name());
        if (chosen == "error_in_process") SC_REPORT_ERROR("driver_probe", "error raised by a process");
        if (chosen == "fatal_in_process") SC_REPORT_FATAL("driver_probe", "fatal report of a process");
        if (chosen == "stop_in_process") sc_core::sc_stop();
        wait(5, sc_core::SC_NS);
        printf("%s went on after its action\n", name());
    }
    void before_end_of_elaboration() override {
        if (acts && chosen == "error_in_elaboration")
            SC_REPORT_ERROR("driver_probe", "error raised in elaboration");
    }
    void end_of_simulation() override { printf("end_of_simulation of %s\n", name()); }
    ~actor() override { printf("%s destroyed\n", name()); }
};

struct probe_platform {
    actor first{"actor", true};
    // Under the name already in use: the kernel renames it.
    actor second{"actor", false};

    probe_platform() {
        printf("modules %s %s\n", first.name(), second.name());
        if (chosen == "error_while_building") SC_REPORT_ERROR("driver_probe", "error raised while building");
    }
};

}  // namespace

int sc_main(int argc, char* argv[]) {
    if (argc < 2) return 64;
    chosen = argv[1];
    return run_simulation<probe_platform>();
}
