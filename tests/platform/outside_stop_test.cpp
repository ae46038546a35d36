// How a run ends when it is stopped from outside (the stop file, SIGINT, SIGTERM, SIGHUP, a second signal),
// when its end files cannot be written (a full disk, a name taken by a directory) or when its standard output
// goes away: the report it prints, its exit status or the signal that ends it, and what it keeps of the end
// of a run: the end report, the file end_of_simulation, the end request to the processor, the monitoring
// plug-in's end calls and the platform's teardown.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "cpp/display_redirect.h"
#include "cpp/monitor_engine.h"
#include "tests/support/config_index.h"
#include "tests/support/plugin_log.h"
#include "tests/support/process_runner.h"
#include "tests/support/processor_peer.h"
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
    kEndReport = 1,   // on standard output
    kEndFile = 2,     // end_of_simulation holds the end time
    kEndRequest = 4,  // the processor peer received the end request
    kPluginEnd = 8,   // the plug-in received the end time and its end call
    kTeardown = 16,   // the platform was torn down: the plug-in's context destroyed
    kAll = 31,
};

const std::string kEndLost = test_support::error_header("Monitor Engine", "cpp/monitor_engine",
                                                        monitor_engine::report_lines::end_file_not_written) +
                             "Could not write the file end_of_simulation: No space left on device\n\n";
const std::string kEndNotCreated =
    test_support::error_header("Monitor Engine", "cpp/monitor_engine",
                               monitor_engine::report_lines::end_file_not_created) +
    "Could not create the file end_of_simulation: Is a directory\n\n";
const std::string kLogLost =
    test_support::error_header("sc_main", "cpp/display_redirect", log_not_written_report_line) +
    "Could not write log.txt: No space left on device\n\n";
const char* const kRunningWarning = "\nOmbrixLib Warning: [actor]\nrunning\n\n";

TEST(OutsideStop, StoppedFromOutsideOrWithoutRoomForItsFiles) {
    enum class End { none, full, directory };  // what stands where an end file goes
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, int>> triggers;  // output text, then signal (or kStopFile)
        std::vector<int> ignored_at_start;
        const char* end_file;  // which end file is in the way; null: none
        End in_the_way;
        const char* probe_mode;  // the probe's second argument: "hold_end", "warn" or none
        bool output_closed;      // standard output closed once the probe prints "running"
        const char* announced;   // the signal that the stop message names; null: no such message
        const char* report;      // an error report on standard output; null: none
        int status;              // exit status; negative: killed by that signal
        unsigned kept;
    };
    using Triggers = std::vector<std::pair<const char*, int>>;
    const Triggers stop_file = {{"running\n", kStopFile}};
    const Triggers hup_then_term = {{"running\n", SIGHUP}, {"", SIGTERM}};
    const Triggers int_twice = {{"running\n", SIGINT}, {"ending\n", SIGINT}};
    const Case cases[] = {
        {"stop file", stop_file, {}, nullptr, End::none, nullptr, false, nullptr, nullptr, 0, kAll},
        // The whole end, then the process ends by the signal, so that its caller sees it.
        {"SIGINT",
         {{"running\n", SIGINT}},
         {},
         nullptr,
         End::none,
         nullptr,
         false,
         "SIGINT",
         nullptr,
         -SIGINT,
         kAll},
        {"SIGTERM",
         {{"running\n", SIGTERM}},
         {},
         nullptr,
         End::none,
         nullptr,
         false,
         "SIGTERM",
         nullptr,
         -SIGTERM,
         kAll},
        {"SIGHUP",
         {{"running\n", SIGHUP}},
         {},
         nullptr,
         End::none,
         nullptr,
         false,
         "SIGHUP",
         nullptr,
         -SIGHUP,
         kAll},
        // Started under nohup: the hangup changes nothing, the termination that follows stops the run.
        {"SIGHUP ignored",
         hup_then_term,
         {SIGHUP},
         nullptr,
         End::none,
         nullptr,
         false,
         "SIGTERM",
         nullptr,
         -SIGTERM,
         kAll},
        // The second one comes while the run is ending: what the end did so far stays, the rest is not done.
        {"second SIGINT",
         int_twice,
         {},
         nullptr,
         End::none,
         "hold_end",
         false,
         "SIGINT",
         nullptr,
         -SIGINT,
         kAll ^ kEndReport ^ kTeardown},
        {"full end file",
         stop_file,
         {},
         "end_of_simulation",
         End::full,
         nullptr,
         false,
         nullptr,
         kEndLost.c_str(),
         1,
         kAll ^ kEndFile},
        {"end file that cannot be created",
         stop_file,
         {},
         "end_of_simulation",
         End::directory,
         nullptr,
         false,
         nullptr,
         kEndNotCreated.c_str(),
         1,
         kAll ^ kEndFile},
        {"full log", stop_file, {}, "log.txt", End::full, nullptr, false, nullptr, kLogLost.c_str(), 0, kAll},
        // The report flushes every stream, and the log's failure with them: its own cause is still the one
        // reported.
        {"full log after a report",
         stop_file,
         {},
         "log.txt",
         End::full,
         "warn",
         false,
         nullptr,
         kLogLost.c_str(),
         0,
         kAll},
        // The pipe to a `tee` that has ended: the run goes on to its end, which it can no longer print.
        {"standard output closed",
         stop_file,
         {},
         nullptr,
         End::none,
         nullptr,
         true,
         nullptr,
         nullptr,
         0,
         kAll ^ kEndReport},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        write_configuration(dir);
        if (c.in_the_way == End::full) {
            ASSERT_EQ(symlink("/dev/full", dir.file(c.end_file).c_str()), 0);
        } else if (c.in_the_way == End::directory) {
            ASSERT_EQ(mkdir(dir.file(c.end_file).c_str(), 0700), 0);
        }
        processor_peer::peer_process peer(
            dir, R"([{"op": "sync", "ns": 100}, {"op": "wait", "tag": 5, "timeout": 20}])");

        test_support::ProcessOptions options;
        options.cwd = dir.path();
        options.environment["SYSTEMC_DISABLE_COPYRIGHT_MESSAGE"] = "1";
        options.timeout_seconds = 40;
        options.ignored_signals = c.ignored_at_start;
        if (c.output_closed) options.close_output_on = "running\n";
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
        if (c.probe_mode != nullptr) args.push_back(c.probe_mode);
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
        const bool warned = c.probe_mode != nullptr && std::string(c.probe_mode) == "warn";
        const std::string announcement =
            c.announced != nullptr ? c.announced + std::string(kStopMessage) : "";
        const std::string report = c.report != nullptr ? c.report : "";
        EXPECT_NE(r.out.find(announcement + report), std::string::npos) << all;
        // No other report, and a signal is announced once.
        EXPECT_EQ(count_of(r.out, "OmbrixLib"), count_of(report, "OmbrixLib") + (warned ? 1 : 0)) << all;
        if (warned) {
            EXPECT_NE(r.out.find(kRunningWarning), std::string::npos) << all;
        }
        EXPECT_EQ(count_of(r.out, kStopMessage), announcement.empty() ? 0u : 1u) << all;

        EXPECT_EQ(r.out.find(kEndReportText) != std::string::npos, (c.kept & kEndReport) != 0) << all;
        if (c.kept & kEndFile) {
            EXPECT_EQ(dir.exists("end_of_simulation") ? dir.read("end_of_simulation") : "(none)", "100000");
        }
        const auto& p = peer.wait();
        EXPECT_EQ(processor_peer::messages(peer.log(), "in", "request", kEndRequestTag).size(),
                  (c.kept & kEndRequest) != 0 ? 1u : 0u)
            << processor_peer::describe(p);
        const auto calls = test_support::read_plugin_log(dir.file("plugin.log"));
        const auto end_times = test_support::calls_of(calls, "exec_end_of_simulation");
        const size_t plugin_ends = (c.kept & kPluginEnd) != 0 ? 1 : 0;
        EXPECT_EQ(end_times.size(), plugin_ends);
        EXPECT_EQ(test_support::calls_of(calls, "exec_end").size(), plugin_ends);
        for (const auto& call : end_times) EXPECT_EQ(call.number("time"), 100000u);
        // The context goes with the platform, after the end report.
        EXPECT_EQ(test_support::calls_of(calls, "exec_destroy_context").size(),
                  (c.kept & kTeardown) != 0 ? 1u : 0u);
    }
}

}  // namespace
