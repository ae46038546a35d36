// The reset pulse: high from the first delta cycle of the run for reset_cycles clock periods, then low.
#include "cpp/reset_manager.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <systemc>

#include "tests/support/config_index.h"
#include "tests/support/signal_recorder.h"
#include "tests/support/temp_dir.h"

TEST(ResetManager, PulseTable) {
    struct Case {
        const char* name;
        int cycles;
        sc_core::sc_time low_at;  // when the line drops again
        bool next_delta;          // it drops in the delta cycle right after it rose
    };
    const Case cases[] = {
        {"reset_manager0", 3, sc_core::sc_time(30, sc_core::SC_NS), false},
        {"reset_manager1", 0, sc_core::SC_ZERO_TIME, true},
        {"reset_manager2", 1, sc_core::sc_time(10, sc_core::SC_NS), false},
    };
    constexpr size_t kCases = sizeof cases / sizeof cases[0];

    // The watchers look for "sc_stop" in the working directory: use a fresh one.
    test_support::TempDir dir;
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    test_support::ConfigIndex index;
    for (const Case& c : cases) {
        dir.write(std::string(c.name) + ".json",
                  "{\"reset_cycles\": " + std::to_string(c.cycles) +
                      ", \"running_period\": {\"value\": 1, \"unit\": \"MS\"}}");
        index.add("reset_managers", c.name, dir.file(std::string(c.name) + ".json"),
                  test_support::schema_path("ResetManagerInfo.avsc"));
    }
    index.install();

    std::unique_ptr<reset_manager> managers[kCases];
    sc_core::sc_signal<bool> lines[kCases];
    std::unique_ptr<test_support::SignalRecorder<bool>> recorders[kCases];
    for (size_t i = 0; i < kCases; ++i) {
        managers[i].reset(new reset_manager(cases[i].name, 10.0, sc_core::SC_NS, false));
        managers[i]->reset(lines[i]);
        recorders[i].reset(new test_support::SignalRecorder<bool>(("recorder" + std::to_string(i)).c_str()));
        recorders[i]->in(lines[i]);
    }
    sc_core::sc_start(100, sc_core::SC_NS);

    for (size_t i = 0; i < kCases; ++i) {
        const Case& c = cases[i];
        const auto& changes = recorders[i]->changes();
        ASSERT_EQ(changes.size(), 2u) << c.name;
        EXPECT_EQ(changes[0].time, sc_core::SC_ZERO_TIME) << c.name;
        EXPECT_TRUE(changes[0].value) << c.name;
        EXPECT_EQ(changes[1].time, c.low_at) << c.name;
        EXPECT_FALSE(changes[1].value) << c.name;
        if (c.next_delta) {
            EXPECT_EQ(changes[1].delta, changes[0].delta + 1) << c.name;
        }
    }
    // At time 0 the line rose in the first delta cycle of the run.
    EXPECT_EQ(recorders[0]->changes()[0].delta, recorders[1]->changes()[0].delta);
}
