#pragma once

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <systemc>

#include "cpp/display_redirect.h"
#include "cpp/global_stop.h"
#include "cpp/monitor_engine.h"
#include "cpp/ombrixlib.h"
#include "cpp/run_stop.h"
#include "platform/stop_signal_watcher.h"

namespace simulation_driver_detail {

// The kernel's own handling, after noting that an error or fatal report stops the run as a failure; like
// every stop, it releases the threads that wait on the processor peer.
inline void report_handler(const sc_core::sc_report& report, const sc_core::sc_actions& actions) {
    if ((actions & sc_core::SC_STOP) != 0 && report.get_severity() >= sc_core::SC_ERROR) {
        note_stop_cause(stop_cause::failure);
        notify_global_stop();
    }
    sc_core::sc_report_handler::default_handler(report, actions);
}

// Standard output for the whole process, set before any thread exists (every thread prints to it):
// unbuffered, so that the console shows each trace as it comes, and a standard output that goes away (the
// pipe to a `tee` that ended with Ctrl-C) fails its writes instead of killing the simulator with SIGPIPE, so
// the run still reaches its end and writes its end files.
inline void set_up_standard_output() {
    setvbuf(stdout, nullptr, _IONBF, 0);
    signal(SIGPIPE, SIG_IGN);
}

// The run itself, from the platform's construction to its teardown; the exit status.
template <typename Platform>
int run_platform() {
    using namespace sc_core;

    time_t start_time = 0;
    time_t end_time = 0;
    // Constructed, bound and attached here; its members go in reverse order of creation.
    [[maybe_unused]] Platform platform;

    std::cout << "Starting simulation.\n";

    start_time = time(nullptr);
    try {
        sc_start(sc_time(-1.0, SC_NS), SC_RUN_TO_TIME);
    } catch (const sc_report& report) {
        // An error report raised inside a process (the kernel turns any exception there into one) ends the
        // run like any stop. The kernel rethrows it once it has left the run, without acting on the stop that
        // the report requested, so the simulation is ended here: the end-of-simulation callbacks run while
        // the platform still exists. A report from outside every process (elaboration) leaves sc_main.
        const char* process = report.get_process_name();
        if (process == nullptr || *process == '\0') throw;
        if (sc_is_running()) sc_get_curr_simcontext()->end();
    }
    end_time = time(nullptr);

    std::cout << std::endl;
    std::cout << "Simulation has ended @" << sc_time_stamp().to_seconds() << " s" << std::endl;
    std::cout << "Simulation wall clock time: " << static_cast<uint32_t>(end_time - start_time) << " seconds."
              << std::endl
              << std::endl;
    std::cout.flush();

    close_log_file();
    // A run whose end time was not recorded is no success for whoever waits for that file.
    return run_failed() || end_of_simulation_file_lost() ? 1 : 0;
}

}  // namespace simulation_driver_detail

// The whole run of the simulator, from the kernel's report settings to the platform's teardown. `Platform` is
// built right after the library is initialised and destroyed before this returns, after the log is closed;
// the simulator's sc_main runs it with the platform netlist, tests with a platform of their own. Returns 1
// when the run ended because of an error the simulator reported (cpp/run_stop.h) or without its end time
// recorded, else 0. A run that SIGINT, SIGTERM or SIGHUP stopped does not return: once the platform is torn
// down the process ends by that signal, so that whoever started it sees it.
template <typename Platform>
int run_simulation() {
    using namespace sc_core;

    simulation_driver_detail::set_up_standard_output();

    // Suppressing abort replaces the throw suppression: only abort ends up suppressed.
    sc_report_handler::suppress(SC_THROW);
    sc_report_handler::suppress(SC_ABORT);
    // Several components create inner objects under one shared instance name; the kernel renames them.
    sc_report_handler::set_actions("object already exists", SC_DO_NOTHING);
    sc_report_handler::set_actions(SC_ERROR, SC_THROW | SC_LOG | SC_DISPLAY | SC_CACHE_REPORT | SC_STOP);
    sc_report_handler::set_actions(SC_FATAL, SC_LOG | SC_DISPLAY | SC_CACHE_REPORT | SC_STOP | SC_ABORT);
    sc_report_handler::set_handler(&simulation_driver_detail::report_handler);

    log_file = fopen("log.txt", "w");

    ombrixlib_initialize();

    // Before the platform, whose threads inherit the blocked signals; it outlives the platform's teardown.
    stop_signal_watcher signals("stop_signals");
    const int status = simulation_driver_detail::run_platform<Platform>();
    signals.end_like_the_signal();
    return status;
}
