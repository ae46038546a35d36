// Time facade (waitUntil, waitBoth, currentSimulationTime) and the shared constant signals and event.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <systemc>
#include <vector>

#include "cpp/SystemCFacade.h"
#include "cpp/sc_constants.h"
#include "tests/support/signal_recorder.h"
#include "tests/support/test_bench.h"

using sc_core::SC_NS;
using sc_core::sc_time;

namespace {

// Binds its unconnected input to alwaysLow() during before_end_of_elaboration, as components do.
struct low_user : sc_core::sc_module {
    sc_core::sc_in<bool> reset{"reset"};
    std::string created_name;
    // Stays 0 as long as the signal bound to reset keeps its value, because on_change is sensitive
    // to nothing else.
    int changes = 0;
    explicit low_user(const sc_core::sc_module_name& name) : sc_core::sc_module(name) {
        SC_HAS_PROCESS(low_user);
        SC_METHOD(on_change);
        sensitive << reset;
        // Without this the kernel would run on_change once at initialization, and changes would be
        // 1 without any change of the signal.
        dont_initialize();
    }
    void on_change() { ++changes; }
    void before_end_of_elaboration() override {
        // The bench leaves this port unbound. This callback is the last point to bind it, since a
        // port still unbound when elaboration completes is an error.
        if (reset.bind_count() == 0) {
            reset.bind(alwaysLow());
            created_name = alwaysLow().name();
        }
    }
};

// Drives a value onto the sink at 1 ns, in the same delta as its siblings.
struct sink_writer : sc_core::sc_module {
    sc_core::sc_out<bool> out{"out"};
    bool value;
    sink_writer(const sc_core::sc_module_name& name, bool v) : sc_core::sc_module(name), value(v) {
        SC_HAS_PROCESS(sink_writer);
        SC_THREAD(run);
        // All writers share this one signal. A plain sc_signal with the default writer policy
        // would report an error for a second writing process.
        out.bind(boolSink());
    }
    void run() {
        wait(1, SC_NS);
        out.write(value);
        wait(1, SC_NS);
        out.write(!value);
    }
};

// Holds all kernel checks in one module, since SystemC elaborates and simulates once per process.
// The test functions block in the facade's waits, while on_event and parked run beside them and
// leave their observations in event_delta and parked_resumed.
struct facade_bench : test_support::TestBench {
    low_user user{"low_user"};
    sc_core::sc_in<bool> high{"high"};
    std::vector<std::unique_ptr<sink_writer>> writers;
    test_support::SignalRecorder<bool> high_recorder{"high_recorder"};
    sc_core::sc_event event;
    sc_core::sc_event other;
    // Kept as a member so that the list handed to waitBoth outlives the wait.
    sc_core::sc_event_or_list events;
    uint64_t event_delta = 0;
    bool parked_resumed = false;

    // The default name is part of the hierarchical names that test_constant_signals expects, such
    // as bench.signal_0.
    explicit facade_bench(const sc_core::sc_module_name& name = "bench") : TestBench(name) {
        SC_HAS_PROCESS(facade_bench);
        SC_METHOD(on_event);
        sensitive << event;
        dont_initialize();
        SC_THREAD(parked);
        for (int i = 0; i < 3; ++i) {
            // Gives the values true, false, true, so the writers disagree at 1 ns and, inverted,
            // again at 2 ns.
            writers.push_back(std::make_unique<sink_writer>(("writer" + std::to_string(i)).c_str(), i != 1));
        }
        events |= event;
        add_test("wait_until", &facade_bench::test_wait_until);
        add_test("wait_both", &facade_bench::test_wait_both);
        add_test("simulation_time", &facade_bench::test_simulation_time);
        // This test does not wait itself but expects more than 2 ns to have passed, so tests that
        // advance time have to run before it.
        add_test("constant_signals", &facade_bench::test_constant_signals);
    }

    void before_end_of_elaboration() override {
        high.bind(alwaysHigh());
        high_recorder.in.bind(alwaysHigh());
    }

    void on_event() { event_delta = sc_core::sc_delta_count(); }

    void parked() {
        wait(forever());
        parked_resumed = true;
    }

    void test_wait_until() {
        // Leaves time zero, so that a moment 5 ns before the start of a case still exists.
        wait(10, SC_NS);
        struct Case {
            const char* name;
            sc_time until;
            sc_time expected;
        };
        // Relative to the start time of each case.
        const Case cases[] = {
            {"now", sc_time(0, SC_NS), sc_time(0, SC_NS)},
            {"past", sc_time(-5, SC_NS), sc_time(0, SC_NS)},
            {"future", sc_time(7, SC_NS), sc_time(7, SC_NS)},
        };
        for (const Case& c : cases) {
            const sc_time start = sc_core::sc_time_stamp();
            const uint64_t delta = sc_core::sc_delta_count();
            const sc_time until = c.until < sc_time(0, SC_NS) ? start - sc_time(5, SC_NS) : start + c.until;
            waitUntil(until);
            EXPECT_EQ(sc_core::sc_time_stamp() - start, c.expected) << c.name;
            // A time already reached must still yield to the kernel once; a plain return would
            // leave the delta count unchanged.
            if (c.expected == sc_core::SC_ZERO_TIME) {
                EXPECT_EQ(sc_core::sc_delta_count(), delta + 1) << c.name << ": exactly one delta cycle";
            }
        }
    }

    void test_wait_both() {
        struct Case {
            const char* name;
            sc_time duration;
            sc_time event_after;
            sc_time returns_after;
            // Set where the event decides the return: on_event notes the delta in which the event
            // fires, and waitBoth returns in the next one.
            bool one_delta_after_event;
        };
        const Case cases[] = {
            {"event before the deadline", sc_time(10, SC_NS), sc_time(3, SC_NS), sc_time(10, SC_NS), false},
            {"event after the deadline", sc_time(10, SC_NS), sc_time(15, SC_NS), sc_time(15, SC_NS), true},
            {"event at the deadline", sc_time(10, SC_NS), sc_time(10, SC_NS), sc_time(10, SC_NS), true},
        };
        for (const Case& c : cases) {
            const sc_time start = sc_core::sc_time_stamp();
            // A timed notification, so it fires only once waitBoth is waiting. Each case outlasts
            // its own event, so no notification is pending here that could override the new one.
            event.notify(c.event_after);
            waitBoth(c.duration, events);
            // The later of the two times counts: 10 and 3 ns give 10, 10 and 15 ns give 15.
            EXPECT_EQ(sc_core::sc_time_stamp() - start, c.returns_after) << c.name;
            if (c.one_delta_after_event) {
                EXPECT_EQ(sc_core::sc_delta_count(), event_delta + 1) << c.name;
            }
        }
        // Any event of an or-expression ends the event wait, as the FIFO channel uses it.
        const sc_time start = sc_core::sc_time_stamp();
        // Only this event is notified; waiting for both operands would never end.
        other.notify(sc_time(2, SC_NS));
        waitBoth(sc_time(5, SC_NS), event | other);
        EXPECT_EQ(sc_core::sc_time_stamp() - start, sc_time(5, SC_NS)) << "or-expression";
    }

    void test_simulation_time() {
        // An absolute time that must still lie ahead. The waits of test_wait_until (17 ns) and
        // test_wait_both (40 ns) add up to 57 ns, which leaves room; longer cases there could pass
        // 100 ns and break the exact values below.
        waitUntil(sc_time(100, SC_NS));
        // The default time resolution is 1 ps.
        EXPECT_EQ(currentSimulationTime(), 100000u);
        // The argument is an offset on the current time: 100 ns + 5 ns = 105000 ps.
        EXPECT_EQ(currentSimulationTime(sc_time(5, SC_NS)), 105000u);
    }

    void test_constant_signals() {
        EXPECT_EQ(&alwaysLow(), &alwaysLow()) << "one shared constant-low signal";
        EXPECT_EQ(&boolSink(), &boolSink());
        EXPECT_EQ(&forever(), &forever());
        // Each is created in the hierarchy of the module whose callback asked first.
        EXPECT_EQ(user.created_name, "bench.low_user.signal_0");
        EXPECT_STREQ(alwaysHigh().name(), "bench.signal_0");
        EXPECT_FALSE(user.reset.read());
        EXPECT_EQ(user.changes, 0) << "alwaysLow never changes";
        EXPECT_TRUE(high.read());
        ASSERT_EQ(high_recorder.changes().size(), 1u) << "alwaysHigh rises once";
        EXPECT_EQ(high_recorder.changes()[0].time, sc_core::SC_ZERO_TIME);
        EXPECT_TRUE(high_recorder.changes()[0].value);
        EXPECT_FALSE(parked_resumed) << "nothing notifies forever()";
        // The writers have written the sink at 1 ns and 2 ns, several in one delta, without a report.
        EXPECT_GT(sc_core::sc_time_stamp(), sc_time(2, SC_NS));
        // These counts cover the whole process, so a report from anywhere earlier in the run fails
        // the check too.
        EXPECT_EQ(sc_core::sc_report_handler::get_count(sc_core::SC_ERROR), 0);
        EXPECT_EQ(sc_core::sc_report_handler::get_count(sc_core::SC_WARNING), 0);
    }
};

}  // namespace

TEST(KernelFacade, WaitsAndSharedSignals) {
    facade_bench bench;
    bench.run();
    // Checked again after the run, to cover whatever was simulated after test_constant_signals
    // looked.
    EXPECT_FALSE(bench.parked_resumed);
}
