#define SC_INCLUDE_DYNAMIC_PROCESSES
#include "cpp/async_stop_request.h"

#include "cpp/global_stop.h"
#include "cpp/run_stop.h"

namespace {

// On the kernel's thread, once request() has recorded the stop and released the waiting threads.
void stop_the_kernel() { stop_run(stop_cause::requested); }

}  // namespace

async_stop_request::async_stop_request(const char* name) : sc_core::sc_prim_channel(name) {
    sc_core::sc_spawn_options options;
    options.spawn_method();
    options.dont_initialize();
    options.set_sensitivity(&m_stop_event);
    sc_core::sc_spawn(&stop_the_kernel, sc_core::sc_gen_unique_name("stop"), &options);
}

void async_stop_request::request() {
    note_stop_cause(stop_cause::requested);
    // global_stop_mutex is never taken together with another lock.
    notify_global_stop();
    async_request_update();
}

void async_stop_request::update() { m_stop_event.notify(sc_core::SC_ZERO_TIME); }

