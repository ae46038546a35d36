// The throughput meters on scripted and real time bases.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/generic_throughput.h"
#include "platform/linux_throughput.h"
#include "platform/nivo_throughput.h"
#include "platform/zorvik_throughput.h"

namespace {

// A time base whose reads the test sets, with a log of the control calls.
struct scripted_time_base {
    std::deque<uint64_t> pending;  // values handed out first (the constructor's reads)
    uint64_t clock = 0;
    uint32_t count = 0;
    std::string log;

    timer_callback callbacks() {
        return {[this] { log += "start "; }, [this] { log += "stop "; }, [this] { log += "reset "; },
                [this] {
                    if (pending.empty()) return clock;
                    const uint64_t v = pending.front();
                    pending.pop_front();
                    return v;
                }};
    }
};

TEST(throughput, generic_meter_windows) {
    enum op { reset, read };
    struct Step {
        op what;
        uint64_t time;
        uint32_t count;
        double throughput;  // expected, for reads
        double seconds;
        bool resets;  // the read restarts the time base
    };
    struct Case {
        const char* name;
        std::vector<uint64_t> construction;  // the two overhead reads, then the constructor's reset
        double ticks_per_second;
        std::vector<Step> steps;
    };
    const auto reset_at = [](uint64_t time, uint32_t count) {
        return Step{reset, time, count, 0.0, 0.0, false};
    };
    const auto read_at = [](uint64_t time, uint32_t count, double throughput, double seconds,
                            bool resets = false) {
        return Step{read, time, count, throughput, seconds, resets};
    };
    const double ps = 1e12;
    const Case cases[] = {
        {"reset at 1 ms, read at 3 ms with one item",
         {0, 0, 0},
         ps,
         {reset_at(1000000000, 10), read_at(3000000000, 11, 500.0, 0.002)}},
        {"several items over four seconds",
         {0, 0, 0},
         ps,
         {reset_at(0, 0), read_at(4 * 1000000000000ull, 10, 2.5, 4.0)}},
        {"read at the reset time without items keeps the window start",
         {0, 0, 0},
         ps,
         {reset_at(1000000000, 10), read_at(1000000000, 10, -1.0, 0.0),
          read_at(3000000000, 11, 500.0, 0.002)}},
        {"time went back: the meter resets and the next window starts there",
         {0, 0, 0},
         ps,
         {reset_at(1000000000, 10), read_at(500000000, 11, -1.0, 0.0, true),
          read_at(2500000000, 12, 500.0, 0.002)}},
        {"count went back: the meter resets",
         {0, 0, 0},
         ps,
         {reset_at(1000000000, 10), read_at(2000000000, 9, -1.0, 0.0, true),
          read_at(4000000000, 10, 500.0, 0.002)}},
        // Overhead 100 ticks (two reads 100 apart): every window loses 200 ticks.
        {"overhead: a window of twice the overhead measures nothing",
         {0, 100, 200},
         1000.0,
         {read_at(400, 1, -1.0, 0.0), read_at(401 + 200, 2, 1.0 / 0.001, 0.001)}},
        {"overhead: a read without measurement but with items restarts the window",
         {0, 100, 200},
         1000.0,
         {read_at(300, 1, -1.0, 0.0), read_at(1300, 2, 1.25, 0.8)}},
        {"overhead: a read without measurement and without items keeps the window",
         {0, 100, 200},
         1000.0,
         {read_at(300, 0, -1.0, 0.0), read_at(1300, 1, 1.0 / 0.9, 0.9)}},
        {"overhead measured with the reads in falling order",
         {100, 0, 200},
         1000.0,
         {read_at(1300, 1, 1.0 / 0.9, 0.9)}},
    };
    for (const Case& c : cases) {
        scripted_time_base base;
        base.pending.assign(c.construction.begin(), c.construction.end());
        generic_throughput meter(base.callbacks(), c.ticks_per_second, [&base] { return base.count; });
        EXPECT_EQ(base.log, "stop reset start ") << c.name;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& s = c.steps[i];
            base.clock = s.time;
            base.count = s.count;
            base.log.clear();
            if (s.what == reset) {
                meter.reset();
                EXPECT_EQ(base.log, "stop reset start ") << c.name << " step " << i;
                continue;
            }
            const throughput_value v = meter.get_throughput();
            EXPECT_DOUBLE_EQ(v.throughput, s.throughput) << c.name << " step " << i;
            EXPECT_DOUBLE_EQ(v.seconds, s.seconds) << c.name << " step " << i;
            EXPECT_EQ(base.log, s.resets ? "stop reset start " : "") << c.name << " step " << i;
        }
    }
}

uint64_t simulated_ps = 0;

TEST(throughput, simulated_time_meter) {
    simulated_ps = 5;
    zorvik_throughput meter([] { return simulated_ps; });

    // Both overhead reads see the same simulated time, so even one picosecond is a measurable window.
    simulated_ps = 6;
    throughput_value v = meter.get_throughput();
    EXPECT_DOUBLE_EQ(v.seconds, 1e-12);

    // A frame of 2 ms: one item per reset/read pair, so the throughput is the frame rate.
    const struct {
        uint64_t reset_at;
        uint64_t read_at;
        double throughput;
        double seconds;
    } frames[] = {
        {1000000000, 3000000000, 500.0, 0.002},
        {3000000000, 3000000000, -1.0, 0.0},                  // no simulated time passed
        {3000000000, 15672000000, 1.0 / 0.012672, 0.012672},  // one filtered image at 10 ns
    };
    for (const auto& f : frames) {
        simulated_ps = f.reset_at;
        meter.reset();
        simulated_ps = f.read_at;
        v = meter.get_throughput();
        EXPECT_DOUBLE_EQ(v.throughput, f.throughput) << f.reset_at << " to " << f.read_at;
        EXPECT_DOUBLE_EQ(v.seconds, f.seconds) << f.reset_at << " to " << f.read_at;
    }

    // Time going back resets the meter: the next window starts at the backward reading.
    simulated_ps = 1000;
    v = meter.get_throughput();
    EXPECT_DOUBLE_EQ(v.throughput, -1.0);
    EXPECT_DOUBLE_EQ(v.seconds, 0.0);
    simulated_ps = 1000 + 2000000000;
    v = meter.get_throughput();
    EXPECT_DOUBLE_EQ(v.seconds, 0.002);
    EXPECT_DOUBLE_EQ(v.throughput, 500.0);
}

TEST(throughput, global_timer_meter_never_sees_time_pass) {
    nivo_throughput meter;
    for (int i = 0; i < 3; ++i) {
        meter.reset();
        const throughput_value v = meter.get_throughput();
        EXPECT_DOUBLE_EQ(v.throughput, -1.0);
        EXPECT_DOUBLE_EQ(v.seconds, 0.0);
    }
}

TEST(throughput, wall_clock_meter_counts_milliseconds) {
    linux_throughput meter;
    meter.reset();
    // Every read counts one item, so each read restarts the window; read until one crosses a millisecond.
    throughput_value v{-1.0, 0.0};
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (v.seconds == 0.0 && std::chrono::steady_clock::now() < give_up) v = meter.get_throughput();
    ASSERT_GT(v.seconds, 0.0);
    const double ms = v.seconds * 1000.0;
    EXPECT_NEAR(ms, std::round(ms), 1e-9) << "the wall-clock meter ticks in whole milliseconds";
    EXPECT_LT(v.seconds, 1.0);
    EXPECT_DOUBLE_EQ(v.throughput, 1.0 / v.seconds);
}

}  // namespace
