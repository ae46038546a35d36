#include "cpp/reset_manager_service.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>

#include "cpp/OmbrixDisplayImpl.h"
#include "cpp/async_stop_request.h"
#include "cpp/clock_helper.h"
#include "cpp/configuration_key.h"
#include "cpp/configuration_lookup.h"
#include "cpp/display_redirect.h"
#include "cpp/sc_constants.h"

namespace {

constexpr const char* kStopFile = "sc_stop";
// Upper bound on the sleep between two tests of the file, in real time and not simulated time.
constexpr std::chrono::milliseconds kWatchPeriod(100);

// Only existence counts: an empty file or a directory of that name also makes stat succeed.
bool stop_file_exists() {
    struct stat status;
    return ::stat(kStopFile, &status) == 0;
}

}  // namespace

const int reset_manager_service::report_lines::negative_reset_cycles = __LINE__;
reset_manager_service::reset_manager_service(const sc_core::sc_module_name& name,
                                             sc_core::sc_out<bool>& reset, sc_core::sc_time period,
                                             bool verbose)
    : sc_core::sc_module(name), clock_period(period), reset(reset), reset_cycles(0), verbose(verbose) {
    const std::string config_name = configuration_key(basename());
    if (!has_information(config_name)) {
        stop_for_missing_configuration("cpp/reset_manager_service", 34, config_name.c_str(),
                                       "Cannot find reset manager configuration file\n");
        return;
    }
    const ResetManagerInfo info = load_information(config_name);
    if (info.reset_cycles < 0) {
        OmbrixPrintError("cpp/reset_manager_service", report_lines::negative_reset_cycles,
                         config_name.c_str(), "Invalid reset_cycles %d: the reset pulse cannot be negative\n",
                         static_cast<int>(info.reset_cycles));
        exit(2);
    }
    reset_cycles = info.reset_cycles;
    // The kernel refuses negative times; a period of zero or less turns the running report off.
    if (info.running_period.value > 0) running_period = clock_helper::to_sc_time(&info.running_period);

    SC_THREAD(thread);
    SC_THREAD(running_thread);

    stop_request.reset(new async_stop_request("stop_request"));
    // The first test is made here, so that a file left from an earlier run stops the run at its start
    // whatever the time the OS thread takes to get going.
    if (stop_file_exists()) {
        request_stop();
        return;
    }
    watcher = std::thread(&reset_manager_service::sc_stop_thread, this);
}

// Called both from the constructor and from the watcher's OS thread. The kernel's own stop call is
// not meant for foreign threads, hence the detour through the request object.
void reset_manager_service::request_stop() { stop_request->request(); }

reset_manager_service::~reset_manager_service() {
    {
        // Setting the flag under the mutex keeps the watcher from missing the wake-up between
        // testing the flag and going to sleep. The lock is released before the join, as the
        // watcher needs it to return.
        std::lock_guard<std::mutex> lock(watcher_mutex);
        watcher_ended = true;
    }
    watcher_wakeup.notify_all();
    // The join must finish before the members are destroyed, since the watcher uses the mutex, the
    // condition and the stop request.
    if (watcher.joinable()) watcher.join();
}

bool reset_manager_service::has_information(const std::string& name) {
    return has_configuration(configFileInfo.reset_managers, name);
}

ResetManagerInfo reset_manager_service::load_information(const std::string& name) {
    return load_configuration<ResetManagerInfo>(configFileInfo.reset_managers, name);
}

void reset_manager_service::before_end_of_elaboration() {
    // An output without a binding would fail elaboration, so a platform that ignores the reset
    // line still runs.
    if (reset.bind_count() == 0) {
        OmbrixPrintWarning(name(), "%s will be connected with a termination connector\n", reset.name());
        reset.bind(boolSink());
    }
}

void reset_manager_service::thread() {
    if (verbose) {
        OmbrixPrintVerbose(
            name(),
            "\n\t+-------------------------------------+\n\t%s[%.9f]\n\t+-------------------------------"
            "------+\n\n",
            "|   RESET @", sc_core::sc_time_stamp().to_seconds());
    }
    reset.write(true);
    // With a 10 ns period and 5 cycles the line is high for 50 ns. With 0 cycles the wait lasts
    // one delta cycle, so the line still goes high briefly.
    wait(clock_period * static_cast<double>(reset_cycles));
    reset.write(false);
    wait(forever());
}

void reset_manager_service::running_thread() {
    if (!verbose) return;
    // The period keeps its zero default when the configured one is not positive. Waiting for zero
    // in the loop below would repeat delta cycles forever and simulated time would stand still.
    if (running_period == sc_core::SC_ZERO_TIME) {
        OmbrixPrintWarning(name(), "The running period is not positive: the running time is not reported\n");
        return;
    }
    for (;;) {
        wait(running_period);
        OmbrixPrint("\nOmbrixLib:\tSimulation is running @ %.9fs \n", sc_core::sc_time_stamp().to_seconds());
    }
}

// The constructor made the first test; the owner's destructor ends the wait at once.
void reset_manager_service::sc_stop_thread() {
    std::unique_lock<std::mutex> lock(watcher_mutex);
    for (;;) {
        // Sleeps with the mutex released. True means the flag is set and the owner is being
        // destroyed; false means the period ran out, so the file is tested again.
        if (watcher_wakeup.wait_for(lock, kWatchPeriod, [this] { return watcher_ended; })) return;
        if (stop_file_exists()) {
            // The request needs no lock, and releasing it lets the destructor set its flag without
            // waiting. One request is enough, so the thread then ends.
            lock.unlock();
            request_stop();
            return;
        }
    }
}
