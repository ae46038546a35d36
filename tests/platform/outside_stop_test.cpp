// How a run ends when it is stopped from outside (the stop file, SIGINT, SIGTERM, SIGHUP, a second signal) or
// when its end files cannot be written (a full disk): the report it prints, its exit status, and what it
// keeps of the end of a run: the end report, the file end_of_simulation, the end request to the processor and
// the monitoring plug-in's end calls.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/apu/apu_peer.h"
#include "tests/support/config_index.h"
#include "tests/support/plugin_log.h"
#include "tests/support/process_runner.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text.h"

namespace {

using test_support::count_of;
using test_support::TempDir;

constexpr int kEndRequestTag = 5;
// Made by the test when the probe has printed the text (see tests/platform/outside_stop_probe.cpp).
constexpr int kStopFile = 0;

const char* const kEndReportText = "\nSimulation has ended @1e-07 s\nSimulation wall clock time: ";
const char* const kStopMessage = ": the simulation stops; a second signal ends the process at once\n";

void write_configuration(const TempDir& dir) {
    dir.write("reset_manager0.json",
              R"({"reset_cycles": 1, "running_period": {"value": 1.0, "unit": "MS"}})");
    dir.write("monitoring.json",
              test_support::monitoring_record(
                  OMBRIX_RECORDING_PLUGIN, test_support::recording_plugin_argument(dir.file("plugin.log"))));
    test_support::ConfigIndex()
        .add("reset_managers", "reset_manager0", dir.file("reset_manager0.json"),
             test_support::schema_path("ResetManagerInfo.avsc"))
        .add("monitoring_engines", "MonitoringEngine", dir.file("monitoring.json"),
             test_support::schema_path("MonitoringEngineInfo.avsc"))
        .write(dir.path());
}

// What the end of a run keeps.
enum Kept : unsigned {
    kEndReport = 1,
    kEndFile = 2,     // end_of_simulation holds the end time
    kEndRequest = 4,  // the processor peer received the end request
    kPluginEnd = 8,   // the plug-in received the end time and its end call
    kAll = 15,
};

const char* const kEndLost =
    "\nOmbrixLib Error  : [Monitor Engine](cpp/monitor_engine:26)\n"
    "Could not write the file end_of_simulation: No space left on device\n\n";
const char* const kLogLost =
    "\nOmbrixLib Error  : [sc_main](cpp/display_redirect:48)\nCould not write log.txt: No space left on "
    "device\n\n";

TEST(OutsideStop, StoppedFromOutsideOrWithoutRoomForItsFiles) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, int>> triggers;  // output text, then signal (or kStopFile)
        std::vector<int> ignored_at_start;
        const char* full_file;  // made a link to /dev/full; null: none
        bool hold_end;          // the probe's last end-of-simulation callback takes 20 s
        const char* announced;  // the signal that the stop message names; null: no such message
        const char* report;     // an error report on standard output; null: none
        int status;             // exit status; negative: killed by that signal
        unsigned kept;
    };
    using Triggers = std::vector<std::pair<const char*, int>>;
    const Triggers stop_file = {{"running\n", kStopFile}};
    const Triggers hup_then_term = {{"running\n", SIGHUP}, {"", SIGTERM}};
    const Triggers int_twice = {{"running\n", SIGINT}, {"ending\n", SIGINT}};
    const Case cases[] = {
        {"stop file", stop_file, {}, nullptr, false, nullptr, nullptr, 0, kAll},
        {"SIGINT", {{"running\n", SIGINT}}, {}, nullptr, false, "SIGINT", nullptr, 0, kAll},
        {"SIGTERM", {{"running\n", SIGTERM}}, {}, nullptr, false, "SIGTERM", nullptr, 0, kAll},
        {"SIGHUP", {{"running\n", SIGHUP}}, {}, nullptr, false, "SIGHUP", nullptr, 0, kAll},
        // Started under nohup: the hangup changes nothing, the termination that follows stops the run.
        {"SIGHUP ignored", hup_then_term, {SIGHUP}, nullptr, false, "SIGTERM", nullptr, 0, kAll},
        // The second one comes while the run is ending: what the end did so far stays, the rest is not done.
        {"second SIGINT", int_twice, {}, nullptr, true, "SIGINT", nullptr, -SIGINT, kAll ^ kEndReport},
        {"full end file", stop_file, {}, "end_of_simulation", false, nullptr, kEndLost, 1, kAll ^ kEndFile},
        {"full log", stop_file, {}, "log.txt", false, nullptr, kLogLost, 0, kAll},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        write_configuration(dir);
        if (c.full_file != nullptr) {
            ASSERT_EQ(symlink("/dev/full", dir.file(c.full_file).c_str()), 0);
        }
        apu_test::peer_process peer(
            dir, R"([{"op": "sync", "ns": 100}, {"op": "wait", "tag": 5, "timeout": 20}])");

        test_support::ProcessOptions options;
        options.cwd = dir.path();
        options.environment["SYSTEMC_DISABLE_COPYRIGHT_MESSAGE"] = "1";
        options.timeout_seconds = 40;
        options.ignored_signals = c.ignored_at_start;
        for (const auto& trigger : c.triggers) {
            const int number = trigger.second;
            options.on_output.emplace_back(trigger.first, [&dir, number](int pid) {
                if (number == kStopFile) {
                    dir.write("sc_stop", "");
                } else {
                    kill(pid, number);
                }
            });
        }
        std::vector<std::string> args = {peer.port()};
        if (c.hold_end) args.push_back("hold_end");
        const test_support::ProcessResult r = test_support::run_process(OUTSIDE_STOP_PROBE, args, options);
        const std::string all = r.out + "\nstderr:\n" + r.err;

        EXPECT_FALSE(r.timed_out) << all;
        if (c.status >= 0) {
            EXPECT_TRUE(r.exited) << all;
            EXPECT_EQ(r.exit_status, c.status) << all;
        } else {
            EXPECT_FALSE(r.exited) << all;
            EXPECT_EQ(r.signal, -c.status) << all;
        }
        const std::string announcement =
            c.announced != nullptr ? c.announced + std::string(kStopMessage) : "";
        const std::string report = c.report != nullptr ? c.report : "";
        EXPECT_NE(r.out.find(announcement + report), std::string::npos) << all;
        // No other report, and a signal is announced once.
        EXPECT_EQ(count_of(r.out, "OmbrixLib"), count_of(report, "OmbrixLib")) << all;
        EXPECT_EQ(count_of(r.out, kStopMessage), announcement.empty() ? 0u : 1u) << all;

        EXPECT_EQ(r.out.find(kEndReportText) != std::string::npos, (c.kept & kEndReport) != 0) << all;
        if (c.kept & kEndFile) {
            EXPECT_EQ(dir.exists("end_of_simulation") ? dir.read("end_of_simulation") : "(none)", "100000");
        }
        const auto& p = peer.wait();
        EXPECT_EQ(apu_test::messages(peer.log(), "in", "request", kEndRequestTag).size(),
                  (c.kept & kEndRequest) != 0 ? 1u : 0u)
            << apu_test::describe(p);
        const auto calls = test_support::read_plugin_log(dir.file("plugin.log"));
        const auto end_times = test_support::calls_of(calls, "exec_end_of_simulation");
        const size_t plugin_ends = (c.kept & kPluginEnd) != 0 ? 1 : 0;
        EXPECT_EQ(end_times.size(), plugin_ends);
        EXPECT_EQ(test_support::calls_of(calls, "exec_end").size(), plugin_ends);
        for (const auto& call : end_times) EXPECT_EQ(call.number("time"), 100000u);
        // The context goes with the platform, after the end report.
        EXPECT_EQ(test_support::calls_of(calls, "exec_destroy_context").size(),
                  (c.kept & kEndReport) != 0 ? 1u : 0u);
    }
}

}  // namespace
