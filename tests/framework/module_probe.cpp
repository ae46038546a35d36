// Acts as the simulator's driver for one case (argv[1]), so that tests can check the exit status and the
// output of a whole run from outside the process.
#include <cstdio>
#include <iostream>
#include <string>
#include <systemc>

#include "cpp/abstract_module.h"
#include "cpp/display_redirect.h"
#include "cpp/generic_fifo.h"
#include "cpp/monitor_engine.h"
#include "cpp/ombrixlib.h"

namespace {

// An image-module-like component; its thread would wait for a start word.
class hw_module : public abstract_module {
public:
    SC_HAS_PROCESS(hw_module);
    hw_module(const sc_core::sc_module_name& name, unsigned id)
        : abstract_module(name, 10, sc_core::SC_NS, id, 0, false) {
        SC_THREAD(run);
    }
    void end_of_simulation() override { printf("end_of_simulation of %s\n", name()); }

private:
    void run() {
        hw_compute_latency(1);
        printf("%s ran past 0 s\n", name());
    }
};

// Reads from an empty FIFO without waiting and from a register file left to its terminator, then ends the
// run.
class polling_module : public abstract_module {
public:
    SC_HAS_PROCESS(polling_module);
    polling_module(const sc_core::sc_module_name& name, unsigned id)
        : abstract_module(name, 10, sc_core::SC_NS, id, 0, false) {
        SC_THREAD(run);
    }

private:
    void run() {
        unsigned word = 0;
        printf("ModuleRead %d\n", ModuleRead(8, OMBRIX_NO_WAIT, &word, 1));
        printf("RegisterRead %d\n", RegisterRead(3, 9, &word));
        sc_core::sc_stop();
    }
};

}  // namespace

int sc_main(int argc, char* argv[]) {
    if (argc < 2) return 64;
    const std::string c = argv[1];
    log_file = fopen("log.txt", "w");
    ombrixlib_initialize();
    if (c == "missing_entry") {
        hw_module reception("reception0", 6);
        hw_module filtering("filtering0", 5);
        sc_core::sc_start(sc_core::sc_time(-1.0, sc_core::SC_NS), sc_core::SC_RUN_TO_TIME);
        std::cout << "Simulation has ended @" << sc_core::sc_time_stamp().to_seconds() << " s" << std::endl;
    } else if (c == "attached") {
        monitor_engine engine("monitor_engine");
        polling_module reception("reception0", 6);
        generic_fifo<4u> fifo(64);
        reception.module_read_ports[0].bind(fifo);
        reception.attach(&engine);
        sc_core::sc_start(sc_core::sc_time(-1.0, sc_core::SC_NS), sc_core::SC_RUN_TO_TIME);
        std::cout << "Simulation has ended @" << sc_core::sc_time_stamp().to_seconds() << " s" << std::endl;
    } else {
        return 64;
    }
    fclose(log_file);
    log_file = nullptr;
    return 0;
}
