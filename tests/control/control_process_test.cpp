// What ends or outlives a run, checked from outside on control_probe in a fresh working directory: the reset
// manager's configuration faults, its running-time report, the stop-file watcher, and the simulation helper's
// stop register.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cpp/reset_manager_service.h"
#include "tests/support/config_index.h"
#include "tests/support/scenario.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text.h"

namespace {

using test_support::ConfigIndex;
using test_support::ProcessResult;
using test_support::TempDir;

bool contains(const std::string& text, const std::string& what) {
    return text.find(what) != std::string::npos;
}

// An index whose reset_manager0 entry holds `record` (nothing when empty).
ConfigIndex reset_index(const TempDir& dir, const std::string& record) {
    ConfigIndex index;
    if (!record.empty()) {
        dir.write("reset_manager0.json", record);
        index.add("reset_managers", "reset_manager0", dir.file("reset_manager0.json"),
                  test_support::schema_path("ResetManagerInfo.avsc"));
    }
    return index;
}

ProcessResult run_probe(const TempDir& dir, const ConfigIndex& index, const std::vector<std::string>& args) {
    return test_support::run_scenario(dir, index, CONTROL_PROBE, args, 30);
}

const char* const kRecord = R"({"reset_cycles": 3, "running_period": {"value": 1, "unit": "MS"}})";

}  // namespace

// A stop file left from an earlier run: the new run stops at its start, the file stays, and the global stop
// is requested for the threads outside the kernel.
TEST(StopFileWatcher, FileAtStartStopsAtZero) {
    TempDir dir;
    dir.write("sc_stop", "");
    const ProcessResult r = run_probe(dir, reset_index(dir, kRecord), {"reset_run", "0", "tick"});
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exit_status, 0) << r.out;
    EXPECT_TRUE(contains(r.out, "ended at 0 s\nstop requested 1\nend of simulation ran 1\n")) << r.out;
    EXPECT_TRUE(dir.exists("sc_stop"));
}

// Created during the run (the kernel busy in simulated time): the run stops within about one watcher period
// of 100 ms. The bound is loose on purpose: the machine may be loaded.
TEST(StopFileWatcher, FileDuringRunStopsIt) {
    TempDir dir;
    const ProcessResult r = run_probe(dir, reset_index(dir, kRecord), {"reset_run", "0", "touch"});
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exit_status, 0) << r.out;
    EXPECT_TRUE(contains(r.out, "stop requested 1\nend of simulation ran 1\n")) << r.out;
    const std::string key = "\nstopped ";
    const size_t at = r.out.find(key);
    ASSERT_NE(at, std::string::npos) << r.out;
    const long ms = std::stol(r.out.substr(at + key.size()));
    EXPECT_GE(ms, 0);
    EXPECT_LT(ms, 2000) << r.out;
    EXPECT_TRUE(dir.exists("sc_stop"));
}

// Once its reset manager is destroyed the watcher is gone: a stop file appearing then changes nothing.
TEST(StopFileWatcher, EndsWithItsResetManager) {
    TempDir dir;
    const ProcessResult r = run_probe(dir, reset_index(dir, kRecord), {"watcher_after_destruction"});
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exit_status, 0) << r.out;
    EXPECT_TRUE(contains(r.out, "watcher ran 1, gone 1\nended at 100 ns\nstop requested 0\n")) << r.out;
}

// Without its entry the reset manager reports, the run stops before any time passes (a stop that, like every
// stop, also releases the threads waiting on the processor peer: the global stop), the line is never driven
// and no watcher runs (the stop file present changes nothing).
TEST(ResetManager, MissingEntryStopsAtStart) {
    TempDir dir;
    dir.write("sc_stop", "");
    const ProcessResult r = run_probe(dir, reset_index(dir, ""), {"reset_run", "0", "tick"});
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exit_status, 0) << r.out;
    EXPECT_TRUE(contains(r.out,
                         "\nOmbrixLib Error  : [reset_manager0](cpp/reset_manager_service:34)\nCannot find "
                         "reset manager configuration file\n\n"))
        << r.out;
    EXPECT_TRUE(contains(r.out, "ended at 0 s\nstop requested 1\nend of simulation ran 1\nreset edges 0\n"))
        << r.out;
}

TEST(ResetManager, NegativeResetCyclesIsAConfigurationError) {
    TempDir dir;
    const ProcessResult r = run_probe(
        dir, reset_index(dir, R"({"reset_cycles": -1, "running_period": {"value": 1, "unit": "MS"}})"),
        {"reset_run", "100"});
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exit_status, 2) << r.out;
    EXPECT_TRUE(contains(
        r.out, test_support::error_header("reset_manager0", "cpp/reset_manager_service",
                                          reset_manager_service::report_lines::negative_reset_cycles) +
                   "Invalid reset_cycles -1: the reset pulse cannot be negative\n"))
        << r.out;
    EXPECT_FALSE(contains(r.out, "ended at")) << r.out;
}

TEST(ResetManager, UnreadableRecordExitsWithTwo) {
    TempDir dir;
    const ProcessResult r =
        run_probe(dir, reset_index(dir, R"({"reset_cycles": "three"})"), {"reset_run", "100"});
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exit_status, 2) << r.out;
    EXPECT_TRUE(contains(r.out, "Could not load config info from file")) << r.out;
}

// Verbose: the reset banner, then one running-time line per simulated millisecond.
TEST(ResetManager, VerboseRunningReport) {
    TempDir dir;
    const ProcessResult r = run_probe(dir, reset_index(dir, kRecord), {"reset_run", "3500000", "verbose"});
    EXPECT_EQ(r.exit_status, 0) << r.out;
    const std::string expected =
        "\nOmbrixLib Verbose: [reset_manager0.reset_manager0_services]\n"
        "\n\t+-------------------------------------+\n\t|   RESET @[0.000000000]\n"
        "\t+-------------------------------------+\n\n\n"
        "\nOmbrixLib:\tSimulation is running @ 0.001000000s \n"
        "\nOmbrixLib:\tSimulation is running @ 0.002000000s \n"
        "\nOmbrixLib:\tSimulation is running @ 0.003000000s \n"
        "ended at 3500 us\nstop requested 0\nend of simulation ran 0\nreset edges 2\n"
        // The run ended at its time limit, still ready to go on.
        "SystemC: simulation stopped by user.\n";
    EXPECT_EQ(r.out, expected);
}

// A running period of zero or less turns the report off instead of looping in zero time: the run ends as
// soon as nothing is left to do, after the reset pulse.
TEST(ResetManager, NonPositiveRunningPeriodSkipsTheReport) {
    for (const char* value : {"0", "-1"}) {
        TempDir dir;
        const std::string record = std::string(R"({"reset_cycles": 3, "running_period": {"value": )") +
                                   value + R"(, "unit": "MS"}})";
        const ProcessResult r = run_probe(dir, reset_index(dir, record), {"reset_run", "0", "verbose"});
        EXPECT_TRUE(r.exited) << value;
        EXPECT_EQ(r.exit_status, 0) << value << r.out;
        EXPECT_TRUE(contains(r.out, "The running period is not positive: the running time is not reported\n"))
            << value << r.out;
        EXPECT_FALSE(contains(r.out, "Simulation is running")) << value << r.out;
        EXPECT_TRUE(contains(r.out, "ended at 30 ns\n")) << value << r.out;
    }
}

// An unconnected reset output is always announced (verbose off) and tied to the sink.
TEST(ResetManager, UnboundOutputWarns) {
    TempDir dir;
    const ProcessResult r = run_probe(dir, reset_index(dir, kRecord), {"reset_run", "100", "unbound"});
    EXPECT_EQ(r.exit_status, 0) << r.out;
    EXPECT_TRUE(contains(r.out,
                         "\nOmbrixLib Warning: [reset_manager0.reset_manager0_services]\n"
                         "reset_manager0.reset will be connected with a termination connector\n\n"))
        << r.out;
    EXPECT_TRUE(contains(r.out, "ended at 100 ns\n")) << r.out;
}

// Writing 3 to the stop register: the warning with the code, the run ends there (the next access never
// comes; the global stop is requested as for every stop), and the process still ends normally.
TEST(SimulationHelper, StopRegisterEndsTheRun) {
    TempDir dir;
    ConfigIndex index;
    index.add_address_range(dir, "simulation_helper0_range", 0xA4002000, 0xA4002FFF);
    const ProcessResult r = run_probe(dir, index, {"helper_stop"});
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exit_status, 0) << r.out;
    EXPECT_TRUE(contains(r.out,
                         "\nOmbrixLib Warning: [simulation_helper0.simulation_helper0_services]\n"
                         "Processor requested to stop the simulation with exit code 3\n"))
        << r.out;
    // The slave base's own stop warning is not used.
    EXPECT_FALSE(contains(r.out, "END OF THE SIMULATION")) << r.out;
    EXPECT_TRUE(
        contains(r.out, "ended at 5 ns\nstop requested 1\nend of simulation ran 1\naccesses 1, status 1\n"))
        << r.out;
}
