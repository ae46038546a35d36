#define SC_INCLUDE_DYNAMIC_PROCESSES
#include "cpp/run_stop.h"

#include <atomic>
#include <systemc>

#include "cpp/global_stop.h"

namespace {

enum : int { kNoStop, kRequested, kFailure };

// Constant-initialised and trivially destroyed: usable from any thread until the process has ended.
std::atomic<int> first_cause{kNoStop};

// Another stop (the processor's stop path, the software) may have come first in this cycle; a second sc_stop
// only draws a kernel warning.
void stop_unless_stopping() {
    if (sc_core::sc_get_simulator_status() != sc_core::SC_SIM_USER_STOP) sc_core::sc_stop();
}

}  // namespace

void note_stop_cause(stop_cause cause) {
    int none = kNoStop;
    first_cause.compare_exchange_strong(none, cause == stop_cause::failure ? kFailure : kRequested);
}

bool run_failed() { return first_cause.load() == kFailure; }

void stop_run(stop_cause cause) {
    note_stop_cause(cause);
    notify_global_stop();
    if (sc_core::sc_is_running()) {
        stop_unless_stopping();
        return;
    }
    // One stop ends the run; further requests add nothing. The process stops the run at its first
    // activation, in the kernel's initialisation.
    static bool spawned = false;
    if (spawned) return;
    spawned = true;
    sc_core::sc_spawn_options options;
    options.spawn_method();
    sc_core::sc_spawn(&stop_unless_stopping, sc_core::sc_gen_unique_name("stop_at_start"), &options);
}
