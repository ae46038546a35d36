// The shared "stop at simulation start" request that components use when they cannot run.
#include "cpp/stop_at_start.h"

#include <gtest/gtest.h>

#include <systemc>

namespace {

// Asks for the stop while it is built (or at `stop_at` during the run) and records how far the run went.
SC_MODULE(requester) {
    bool first_activation = false;
    bool went_past_stop = false;
    bool end_callback = false;
    sc_core::sc_time stop_at;

    SC_HAS_PROCESS(requester);
    requester(const sc_core::sc_module_name& name, sc_core::sc_time stop_at = sc_core::SC_ZERO_TIME)
        : sc_core::sc_module(name), stop_at(stop_at) {
        if (stop_at == sc_core::SC_ZERO_TIME) request_stop_at_start();
        SC_THREAD(run);
    }
    void run() {
        first_activation = true;
        if (stop_at != sc_core::SC_ZERO_TIME) {
            wait(stop_at);
            request_stop_at_start();
        }
        wait(1, sc_core::SC_NS);
        went_past_stop = true;
    }
    void end_of_simulation() override { end_callback = true; }
};

}  // namespace

// A request made while the platform is built (several, even) ends the run at 0 s through the kernel's normal
// stop: sc_start returns, the processes had their first activation, the end-of-simulation callbacks ran.
TEST(StopAtStart, RequestDuringElaborationEndsRunAtZero) {
    requester a("a");
    requester b("b");
    request_stop_at_start();
    EXPECT_NO_THROW(sc_core::sc_start());
    EXPECT_EQ(sc_core::sc_time_stamp(), sc_core::SC_ZERO_TIME);
    EXPECT_EQ(sc_core::sc_get_status(), sc_core::SC_STOPPED);
    for (const requester* r : {&a, &b}) {
        EXPECT_TRUE(r->first_activation) << r->name();
        EXPECT_FALSE(r->went_past_stop) << r->name();
        EXPECT_TRUE(r->end_callback) << r->name();
    }
}

// While the simulation runs the request stops at once.
TEST(StopAtStart, RequestDuringRunStopsThen) {
    requester a("a", sc_core::sc_time(5, sc_core::SC_NS));
    sc_core::sc_start();
    EXPECT_EQ(sc_core::sc_time_stamp(), sc_core::sc_time(5, sc_core::SC_NS));
    EXPECT_FALSE(a.went_past_stop);
    EXPECT_TRUE(a.end_callback);
}
