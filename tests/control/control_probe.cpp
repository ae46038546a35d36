// Runs one case (argv[1]) as the application would, so that tests can check from outside what ends or
// outlives a run: exit codes, standard output, files in the working directory, the stop-file watcher.
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <systemc>

#include "cpp/global_stop.h"
#include "cpp/ombrixlib.h"
#include "cpp/reset_manager.h"
#include "cpp/simulation_helper.h"
#include "tests/support/signal_recorder.h"
#include "tests/support/test_bus_master.h"
#include "tests/support/thread_state.h"

namespace {

using steady = std::chrono::steady_clock;

bool has_flag(int argc, char* argv[], const char* flag) {
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], flag) == 0) return true;
    }
    return false;
}

// Keeps the kernel busy in simulated time; with `touch` it creates the stop file at 1 us of simulated time.
SC_MODULE(ticker) {
    bool touch = false;
    steady::time_point touched;

    SC_CTOR(ticker) { SC_THREAD(run); }
    void run() {
        for (;;) {
            wait(1, sc_core::SC_US);
            if (touch && sc_core::sc_time_stamp() == sc_core::sc_time(1, sc_core::SC_US)) {
                FILE* f = fopen("sc_stop", "w");
                if (f != nullptr) fclose(f);
                touched = steady::now();
            }
        }
    }
};

void report_end() {
    printf("ended at %s\n", sc_core::sc_time_stamp().to_string().c_str());
    printf("stop requested %d\n", global_stop_requested() ? 1 : 0);
    // A stop the kernel acted on ends the simulation before sc_start returns.
    printf("end of simulation ran %d\n", sc_core::sc_end_of_simulation_invoked() ? 1 : 0);
}

// reset_run <limit in ns, 0 for none> [tick] [touch] [unbound] [verbose]
int reset_run(int argc, char* argv[]) {
    if (argc < 3) return 64;
    const double limit = atof(argv[2]);
    ombrixlib_initialize();
    reset_manager manager("reset_manager0", 10.0, sc_core::SC_NS, has_flag(argc, argv, "verbose"));
    sc_core::sc_signal<bool> reset_line;
    test_support::SignalRecorder<bool> edges("edges");
    if (!has_flag(argc, argv, "unbound")) manager.reset(reset_line);
    edges.in(reset_line);
    std::unique_ptr<ticker> t;
    if (has_flag(argc, argv, "tick") || has_flag(argc, argv, "touch")) {
        t.reset(new ticker("ticker"));
        t->touch = has_flag(argc, argv, "touch");
    }
    if (limit > 0) {
        sc_core::sc_start(limit, sc_core::SC_NS);
    } else {
        sc_core::sc_start();
    }
    const steady::time_point ended = steady::now();
    report_end();
    printf("reset edges %zu\n", edges.changes().size());
    if (t && t->touch) {
        printf("stopped %lld ms after the file appeared\n",
               static_cast<long long>(
                   std::chrono::duration_cast<std::chrono::milliseconds>(ended - t->touched).count()));
    }
    return 0;
}

// The watcher of a destroyed reset manager no longer acts on a stop file: its thread is gone before the file
// appears.
int watcher_after_destruction() {
    ombrixlib_initialize();
    const int threads_before = test_support::thread_count();
    std::unique_ptr<reset_manager> manager(new reset_manager("reset_manager0", 10.0, sc_core::SC_NS, false));
    sc_core::sc_signal<bool> reset_line;
    manager->reset(reset_line);
    sc_core::sc_start(100, sc_core::SC_NS);
    const int threads_running = test_support::thread_count();
    manager.reset();
    const bool gone = test_support::thread_count_returns_to(threads_before);
    printf("watcher ran %d, gone %d\n", threads_running > threads_before ? 1 : 0, gone ? 1 : 0);
    FILE* f = fopen("sc_stop", "w");
    if (f != nullptr) fclose(f);
    report_end();
    return 0;
}

// The software writes 3 to the stop register at 5 ns; its next access would come at 1 us.
int helper_stop() {
    ombrixlib_initialize();
    simulation_helper helper("simulation_helper0", 22, 10.0, sc_core::SC_NS, false);
    test_support::TestBusMaster software("software");
    software.port(helper.bus_export);
    test_support::BusAccess stop;
    stop.command = tlm::TLM_WRITE_COMMAND;
    stop.address = 0xA4002000;
    stop.data = {3, 0, 0, 0};
    stop.at = sc_core::sc_time(5, sc_core::SC_NS);
    test_support::BusAccess later = stop;
    later.address = 0xA4002004;
    later.data = {'n', 'o', 0, 0};
    later.at = sc_core::sc_time(1, sc_core::SC_US);
    software.script = {stop, later};
    sc_core::sc_start();
    report_end();
    printf("accesses %zu, status %d\n", software.results().size(),
           software.results().empty() ? -1 : static_cast<int>(software.results()[0].status));
    return 0;
}

}  // namespace

int sc_main(int argc, char* argv[]) {
    if (argc < 2) return 64;
    const std::string c = argv[1];
    if (c == "reset_run") return reset_run(argc, argv);
    if (c == "watcher_after_destruction") return watcher_after_destruction();
    if (c == "helper_stop") return helper_stop();
    return 64;
}
