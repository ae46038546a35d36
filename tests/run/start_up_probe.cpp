// Acts as the application for one case (argv[1]) so that tests can check exit codes, standard output and
// log.txt from outside the process.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <systemc>

#include "cpp/OmbrixDisplayImpl.h"
#include "cpp/OmbrixIoUtility.h"
#include "cpp/clock_helper.h"
#include "cpp/display_redirect.h"
#include "cpp/ombrixlib.h"
#include "platform/simulation_driver.h"
#include "src/hw/src/json/headers/ClockPeriod.h"
#include "src/hw/src/json/headers/ConfigFileUtils.h"

namespace {

// A module whose thread acts at 5 ns and which announces its end-of-simulation callback.
SC_MODULE(actor) {
    // What the thread does at 5 ns. With none it simply finishes, which leaves the kernel without
    // events and so gives the starvation case.
    enum class action { none, stop, exit };
    action what;

    // Needed because the constructor takes a second argument, which SC_CTOR would not allow;
    // SC_THREAD relies on the type it declares.
    SC_HAS_PROCESS(actor);
    actor(const sc_core::sc_module_name& name, action a) : sc_core::sc_module(name), what(a) {
        SC_THREAD(run);
    }
    void run() {
        // Waiting first puts the stop or exit in the middle of a running simulation rather than at
        // its very start.
        wait(5, sc_core::SC_NS);
        if (what == action::stop) sc_core::sc_stop();
        if (what == action::exit) exit(4);
    }
    // The tests count this line to learn whether the callback ran, and compare its position with
    // the exit handler's message.
    void end_of_simulation() override { printf("end_of_simulation of %s\n", name()); }
};

// The relative path puts the log in the working directory, which the tests make a fresh temporary
// one.
void open_log() { log_file = fopen("log.txt", "w"); }

// Resetting the pointer lets this be called twice, as the no_log case does, without closing the
// same file again.
void close_log() {
    if (log_file != nullptr) fclose(log_file);
    log_file = nullptr;
}

// Runs a case that needs no configuration index. Returns 0 once the case has run and -1 for a name
// it does not know, which tells sc_main to try its own cases.
int run_report_case(const std::string& c) {
    open_log();
    if (c == "report_error") {
        OmbrixPrintError("cpp/some_component", 42, "top.comp", "value %d", 5);
    } else if (c == "report_error_nl") {
        OmbrixPrintError("cpp/some_component", 42, "top.comp", "value %d\n", 5);
    } else if (c == "report_warning") {
        OmbrixPrintWarning("top.comp", "careful %s", "now");
    } else if (c == "report_verbose") {
        OmbrixPrintVerbose("top.comp", "step %u", 3u);
    } else if (c == "trace") {
        OmbrixPrint("%s %d\n", "trace", 7);
    } else if (c == "null_flush") {
        OmbrixFlush = nullptr;
        OmbrixPrintError("cpp/some_component", 1, "top.comp", "still printed");
    } else if (c == "no_log") {
        close_log();
        OmbrixPrint("trace after close\n");
        OmbrixPrintError("cpp/some_component", 2, "top.comp", "after close");
    } else if (c == "open_fail") {
        // The directory does not exist, so this call is expected to end the process with status 2;
        // the next line would betray a return.
        openFileOrExit("top.loader", "no_such_dir/program.elf", "rb");
        printf("not reached\n");
    } else {
        return -1;
    }
    close_log();
    return 0;
}

}  // namespace

int sc_main(int argc, char* argv[]) {
    if (argc < 2) return 64;
    const std::string c = argv[1];
    const int r = run_report_case(c);
    if (r >= 0) return r;

    if (c == "load_clock" && argc == 4) {
        // Prints the decoded record and its conversion.
        ClockPeriod p = loadFromJsonFile<ClockPeriod>(argv[2], argv[3]);
        // The unit is printed as its enum number, so 10 NS gives "10 2 10 ns".
        std::cout << p.value << " " << static_cast<int>(p.unit) << " " << clock_helper::to_sc_time(&p)
                  << std::endl;
        return 0;
    }
    if (c == "load_index") {
        ombrixlib_initialize();
        std::cout << "label=" << configFileInfo.label << "\n";
        for (const auto& e : configFileInfo.modules) {
            std::cout << "modules[" << e.first << "]=" << e.second.file << "," << e.second.schema << "\n";
        }
        std::cout << "monitoring_engines=" << configFileInfo.monitoring_engines.size()
                  << " reserved_map_22=" << configFileInfo.reserved_map_22.size() << "\n";
        return 0;
    }

    if (c == "driver_without_platform") {
        // A platform without modules schedules no events, so the run ends by starvation.
        struct no_platform {};
        return run_simulation<no_platform>();
    }

    // Exit-handler cases: the library is initialised as the simulator does it.
    open_log();
    ombrixlib_initialize();
    if (c == "exit_elaboration") {
        // exit does not destroy local objects, so the module still exists when the exit handler
        // runs, but the simulation has never been started.
        actor a("a", actor::action::none);
        exit(3);
    }
    if (c == "stop") {
        // sc_stop makes the kernel end the simulation itself, callback included, before sc_start
        // returns.
        actor a("a", actor::action::stop);
        sc_core::sc_start(sc_core::sc_time(-1.0, sc_core::SC_NS), sc_core::SC_RUN_TO_TIME);
        printf("sc_start returned at %s\n", sc_core::sc_time_stamp().to_string().c_str());
        return 0;
    }
    if (c == "starvation") {
        {
            // The inner block destroys the module before sc_main returns, so the exit handler
            // finds none whose callback could run.
            actor a("a", actor::action::none);
            sc_core::sc_start(sc_core::sc_time(-1.0, sc_core::SC_NS), sc_core::SC_RUN_TO_TIME);
            printf("sc_start returned\n");
        }
        return 0;
    }
    if (c == "exit_during_run") {
        // The thread calls exit while sc_start is still active; the module is a local that exit
        // leaves alive, so its callback can still run.
        actor a("a", actor::action::exit);
        sc_core::sc_start(sc_core::sc_time(-1.0, sc_core::SC_NS), sc_core::SC_RUN_TO_TIME);
        printf("not reached\n");
        return 0;
    }
    return 64;
}
