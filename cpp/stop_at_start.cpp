#define SC_INCLUDE_DYNAMIC_PROCESSES
#include "cpp/stop_at_start.h"

#include <systemc>

namespace {

void stop_now() { sc_core::sc_stop(); }

}  // namespace

void request_stop_at_start() {
    if (sc_core::sc_is_running()) {
        sc_core::sc_stop();
        return;
    }
    // One stop ends the run; further requests add nothing.
    static bool spawned = false;
    if (spawned) return;
    spawned = true;
    sc_core::sc_spawn_options options;
    options.spawn_method();
    sc_core::sc_spawn(&stop_now, sc_core::sc_gen_unique_name("stop_at_start"), &options);
}
