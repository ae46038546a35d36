#define SC_INCLUDE_DYNAMIC_PROCESSES
#include "cpp/async_stop_request.h"

#include "cpp/global_stop.h"

namespace {

void stop_unless_stopping() {
    // Another stop (the processor's stop path, the software) may have come first in this cycle; a second
    // sc_stop only draws a kernel warning.
    if (sc_core::sc_get_simulator_status() != sc_core::SC_SIM_USER_STOP) sc_core::sc_stop();
}

}  // namespace

async_stop_request::async_stop_request(const char* name) : sc_core::sc_prim_channel(name) {
    sc_core::sc_spawn_options options;
    options.spawn_method();
    options.dont_initialize();
    options.set_sensitivity(&m_stop_event);
    sc_core::sc_spawn(&stop_unless_stopping, sc_core::sc_gen_unique_name("stop"), &options);
}

void async_stop_request::request() { async_request_update(); }

void async_stop_request::update() { m_stop_event.notify(sc_core::SC_ZERO_TIME); }

void request_outside_stop(async_stop_request& kernel_stop) {
    // global_stop_mutex is never taken together with another lock.
    notify_global_stop();
    kernel_stop.request();
}
