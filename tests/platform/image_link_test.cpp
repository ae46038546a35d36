// The image modules in runs of the simulator's driver (tests/platform/image_link_probe.cpp), checked from
// outside: a stop (the stop file, SIGINT) while reception0 waits for an image or display0 for room to send
// ends the run through its normal end, at once; the warning of a long wait; and the buffers the software
// gives, refused by the module API with its report, the module stop and exit status 1, a line block that
// cannot lie in DDR before anything is allocated for it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/platform/image_module_fixture.h"
#include "tests/support/config_index.h"
#include "tests/support/loopback_listener.h"
#include "tests/support/plugin_log.h"
#include "tests/support/process_runner.h"
#include "tests/support/processor_peer.h"
#include "tests/support/prompt.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text.h"

namespace {

using clock_type = std::chrono::steady_clock;
using image_test::bytes;
using test_support::count_of;
using test_support::TempDir;

constexpr int kEndRequestTag = 5;
// The README's exit status for a run ended by the stop file or the processor closing its link.
constexpr int kStoppedStatus = 0;
// The exit status of a run that a failed module call ended.
constexpr int kFailedStatus = 1;
constexpr int kStopFile = 0;
constexpr int kProcessorCloses = -1;

const char* const kPeerScript =
    R"([{"op": "sync", "ns": 1000000000}, {"op": "wait", "tag": 5, "timeout": 20}])";
const char* const kEndReport = "\nSimulation has ended @";
const char* const kModuleStop =
    "This module has requested the END OF THE SIMULATION\nWaiting for SystemC to terminate...\n";

// The image client's end of the probe's link, on a thread of its own: it takes what the simulator sends
// until the simulator closes the connection, or, `taking` false, takes nothing and sends nothing (its receive
// window kept small) until finish().
class image_client {
public:
    explicit image_client(bool taking) : taking_(taking) {
        if (!taking) {
            const int small = 4096;
            setsockopt(listener_.fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        }
        worker_ = std::thread([this] {
            const int fd = listener_.accept_fd(30000);
            if (fd < 0) return;
            if (taking_) {
                received_ = test_support::read_until_eof(fd);
            } else {
                std::unique_lock<std::mutex> lock(mutex_);
                finished_.wait(lock, [this] { return finishing_; });
            }
            ::close(fd);
        });
    }
    ~image_client() { finish(); }

    std::string port() const { return listener_.port_text(); }

    // Once the simulator has ended: what it sent.
    bytes finish() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            finishing_ = true;
        }
        finished_.notify_all();
        if (worker_.joinable()) worker_.join();
        return received_;
    }

private:
    test_support::LoopbackListener listener_;
    const bool taking_;
    std::thread worker_;
    bytes received_;
    std::mutex mutex_;
    std::condition_variable finished_;
    bool finishing_ = false;
};

void write_configuration(const TempDir& dir, const std::string& mode) {
    dir.write("reset_manager0.json",
              R"({"reset_cycles": 1, "running_period": {"value": 1.0, "unit": "MS"}})");
    dir.write("monitoring.json",
              test_support::monitoring_record(
                  OMBRIX_RECORDING_PLUGIN, test_support::recording_plugin_argument(dir.file("plugin.log"))));
    test_support::ConfigIndex index;
    index
        .add("reset_managers", "reset_manager0", dir.file("reset_manager0.json"),
             test_support::schema_path("ResetManagerInfo.avsc"))
        .add("monitoring_engines", "MonitoringEngine", dir.file("monitoring.json"),
             test_support::schema_path("MonitoringEngineInfo.avsc"));
    if (mode == "reception") {
        image_test::add_routes(dir, "reception0", image_test::reception_routes(), index);
    } else if (mode == "filtering") {
        image_test::add_routes(dir, "filtering0", image_test::filtering_routes(), index);
    } else {
        image_test::add_routes(dir, "display0", image_test::display_routes(), index);
    }
    index.write(dir.path());
}

// One run of the probe with its processor peer and image client.
struct probe_run {
    test_support::ProcessResult result;
    std::vector<processor_peer::json> peer_log;
    std::vector<test_support::PluginCall> plugin_calls;
    std::string end_file;  // end_of_simulation; "(none)" when not written
    bytes sent;            // what the simulator sent to the image client
    std::string all;       // for failure messages
};

// How to run the probe.
struct probe_setup {
    std::string mode;
    std::vector<std::string> values;
    bool client_takes = true;  // the image client takes what display0 sends
    std::string warn_after_ms = "10000";
    std::string warn_repeat_ms = "60000";
    std::vector<std::string> peer_args;
    test_support::ProcessOptions options;
    // Called with the working directory once it holds the configuration.
    std::function<void(TempDir&)> prepare;
};

probe_run run_probe(probe_setup setup) {
    TempDir dir;
    write_configuration(dir, setup.mode);
    if (setup.prepare) setup.prepare(dir);
    processor_peer::peer_process peer(dir, kPeerScript, setup.peer_args);
    // filtering0 has no link.
    std::unique_ptr<image_client> client;
    if (setup.mode != "filtering") client.reset(new image_client(setup.client_takes));
    std::vector<std::string> args = {peer.port(), client ? client->port() : "0", setup.warn_after_ms,
                                     setup.warn_repeat_ms, setup.mode};
    args.insert(args.end(), setup.values.begin(), setup.values.end());
    test_support::ProcessOptions& options = setup.options;
    options.cwd = dir.path();
    options.environment["SYSTEMC_DISABLE_COPYRIGHT_MESSAGE"] = "1";
    options.timeout_seconds = 40;

    probe_run run;
    run.result = test_support::run_process(IMAGE_LINK_PROBE, args, options);
    if (client) run.sent = client->finish();
    const auto& p = peer.wait();
    run.peer_log = peer.log();
    run.plugin_calls = test_support::read_plugin_log(dir.file("plugin.log"));
    run.end_file = dir.exists("end_of_simulation") ? dir.read("end_of_simulation") : "(none)";
    run.all = run.result.out + "\nstderr:\n" + run.result.err + "\n" + processor_peer::describe(p);
    return run;
}

// The end of a run that ended through its normal end: the end report, end_of_simulation holding its time, the
// end request at the processor (unless the processor closed the link), the plug-in's end call.
void expect_normal_end(const probe_run& run, bool processor_there = true) {
    std::smatch ended;
    const bool reported = std::regex_search(
        run.result.out, ended,
        std::regex("\nSimulation has ended @(\\S+) s\nSimulation wall clock time: \\d+ seconds\\.\n"));
    EXPECT_TRUE(reported) << run.all;
    if (reported) {
        char end_time[64];
        snprintf(end_time, sizeof end_time, "%g",
                 std::stod(run.end_file == "(none)" ? "-1" : run.end_file) / 1e12);
        EXPECT_EQ(ended[1].str(), end_time) << "end_of_simulation holds " << run.end_file;
    }
    EXPECT_EQ(processor_peer::messages(run.peer_log, "in", "request", kEndRequestTag).size(),
              processor_there ? 1u : 0u)
        << run.all;
    EXPECT_EQ(test_support::calls_of(run.plugin_calls, "exec_end").size(), 1u);
}

// Lines that would tell of a failure of the link or a module.
void expect_no_failure_lines(const std::string& out) {
    for (const char* failure : {"Error while", "error while", "socket not ready", "OmbrixLib Error"}) {
        EXPECT_EQ(out.find(failure), std::string::npos) << failure << " in:\n" << out;
    }
}

std::string warning_pattern(const std::string& who, const std::string& what) {
    return "WARNING: " + who + " has waited (\\d+\\.\\d) s for " + what +
           "; the simulation waits with it\\. To end the run, create a file named \"sc_stop\" in the "
           "simulator's working directory\\.\n";
}

// Every warning of `pattern` in `out`: the seconds each names.
std::vector<double> warnings(const std::string& out, const std::string& pattern) {
    std::vector<double> seconds;
    const std::regex re(pattern);
    for (auto it = std::sregex_iterator(out.begin(), out.end(), re); it != std::sregex_iterator(); ++it) {
        seconds.push_back(std::stod((*it)[1].str()));
    }
    return seconds;
}

// While reception0 waits for its first image, or display0 for room to send, nothing else runs; the warning
// says so, and the stop file, SIGINT or the processor closing its link then ends the run through its normal
// end, within a second of the stop, with no message of a failed link.
TEST(ImageLink, StopWhileTheLinkWaitsEndsTheRun) {
    struct Case {
        const char* name;
        const char* mode;
        int trigger;  // a signal, kStopFile or kProcessorCloses
        std::string awaited;
    };
    const std::string port = "\\(port \\d+\\)";
    const std::string image = "image 1 from the image client " + port;
    const std::string room = "room to send the results of frame \\d+ to the image client " + port;
    const Case cases[] = {
        {"stop file while reception0 waits", "reception", kStopFile, image},
        {"SIGINT while reception0 waits", "reception", SIGINT, image},
        {"stop file while display0 waits", "display", kStopFile, room},
        {"SIGINT while display0 waits", "display", SIGINT, room},
        {"the processor closes its link while reception0 waits", "reception", kProcessorCloses, image},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string who = std::string(c.mode) + "0";
        TempDir* work = nullptr;
        clock_type::time_point stopped, ended;
        probe_setup setup;
        setup.mode = c.mode;
        setup.client_takes = false;
        setup.warn_after_ms = "200";
        setup.prepare = [&](TempDir& dir) { work = &dir; };
        if (c.trigger == kProcessorCloses) {
            // Its incoming messages while the module waits are the timestamps, one every 50 ms: the link ends
            // a second after the warning.
            setup.peer_args = {"--close-after", "25"};
        } else {
            // The warning is printed from inside the wait: the stop comes while the module waits.
            setup.options.on_output.emplace_back("WARNING: " + who + " has waited", [&](int pid) {
                stopped = clock_type::now();
                if (c.trigger == kStopFile) {
                    work->write("sc_stop", "");
                } else {
                    kill(pid, c.trigger);
                }
            });
            setup.options.on_output.emplace_back(kEndReport, [&](int) { ended = clock_type::now(); });
        }
        const probe_run run = run_probe(setup);

        EXPECT_FALSE(run.result.timed_out) << run.all;
        if (c.trigger == SIGINT) {
            // After the whole end of the run, the process ends by the signal that stopped it.
            EXPECT_FALSE(run.result.exited) << run.all;
            EXPECT_EQ(run.result.signal, SIGINT) << run.all;
        } else {
            EXPECT_TRUE(run.result.exited) << run.all;
            EXPECT_EQ(run.result.exit_status, kStoppedStatus) << run.all;
        }
        const std::vector<double> waited = warnings(run.result.out, warning_pattern(who, c.awaited));
        ASSERT_EQ(waited.size(), 1u) << run.all;
        EXPECT_GE(waited[0], 0.2);
        EXPECT_EQ(count_of(run.result.out, "WARNING: "), 1u) << run.all;
        if (c.trigger != kProcessorCloses) {
            EXPECT_LT(std::chrono::duration<double>(ended - stopped).count(), test_support::kPromptSeconds)
                << "s from the stop to the end";
        }
        if (c.trigger == SIGINT) {
            EXPECT_NE(run.result.out.find("SIGINT: the simulation stops"), std::string::npos) << run.all;
        }
        expect_normal_end(run, c.trigger != kProcessorCloses);
        expect_no_failure_lines(run.result.out);
        EXPECT_TRUE(run.sent.empty()) << "the client took nothing";
    }
}

// A wait that goes on warns again, but not before the repeat interval has passed since the last warning.
TEST(ImageLink, LongWaitWarnsAgainAfterTheRepeatInterval) {
    TempDir* work = nullptr;
    test_support::ProcessOptions options;
    options.on_output.emplace_back("WARNING: reception0 has waited", [](int) {});
    options.on_output.emplace_back("WARNING: reception0 has waited",
                                   [&](int) { work->write("sc_stop", ""); });
    probe_setup setup;
    setup.mode = "reception";
    setup.client_takes = false;
    setup.warn_after_ms = "100";
    setup.warn_repeat_ms = "300";
    setup.options = options;
    setup.prepare = [&](TempDir& dir) { work = &dir; };
    const probe_run run = run_probe(setup);

    EXPECT_EQ(run.result.exit_status, kStoppedStatus) << run.all;
    const std::vector<double> waited = warnings(
        run.result.out, warning_pattern("reception0", "image 1 from the image client \\(port \\d+\\)"));
    ASSERT_GE(waited.size(), 2u) << run.all;
    EXPECT_GE(waited[0], 0.1);
    // 0.1 s without progress, then 0.3 s after the first warning.
    EXPECT_GE(waited[1], 0.35);
    EXPECT_GE(waited[1] - waited[0], 0.25);
    expect_normal_end(run);
}

// The buffers' places and the line block's size come from registers the software writes. A buffer outside the
// DDR's window (device 9: offsets 0 to 0x3FFFFFFF) is refused by the module API as the access it is: its
// report, the module stop, and exit status 1 after the normal end. A line block that cannot lie in the window
// is refused so before its room is allocated (the largest block it holds is 1 GiB; 2^32 - 1 records would be
// 64 GiB). An empty block is sent as the count 0, and the run goes on. (The probe's DDR answers every
// address of the window; in the platform the bus reaches offsets up to 0x2FFFFFFF only, and refuses the
// others as out of range.)
TEST(ImageLink, BuffersTheSoftwareGives) {
    struct Case {
        const char* name;
        const char* mode;
        std::vector<std::string> values;
        const char* report;  // the report of the refused access, header included; null: nothing refused
        unsigned frames;     // frames shown
        bytes sent;          // the line blocks display0 sent, without the frames' durations
    };
    const bytes none;
    const bytes empty_block = {0, 0, 0, 0};
    bytes one_record = {1, 0, 0, 0};
    one_record.resize(4 + 16, 0);
    const Case cases[] = {
        {"filtering0 input past the window",
         "filtering",
         {"0x40000000", "0x80000"},
         "\nOmbrixLib Error  : [filtering0](cpp/abstract_module:254)\n"
         "Module 5 is trying to read from device 9 with an invalid offset 0x40000000.\n\n",
         0,
         none},
        {"filtering0 input whose last byte is past the window",
         "filtering",
         {"0x3FFED401", "0x80000"},
         "\nOmbrixLib Error  : [filtering0](cpp/abstract_module:254)\n"
         "Module 5 is trying to read from device 9 with an invalid offset 0x3ffed401.\n\n",
         0,
         none},
        {"filtering0 output at the top of the 32-bit range",
         "filtering",
         {"0x40000", "0xFFFFFFFF"},
         "\nOmbrixLib Error  : [filtering0](cpp/abstract_module:289)\n"
         "Module filtering0 (5) is trying to write to device 9 with an invalid offset 0xffffffff.\n",
         0,
         none},
        {"display0 block past the window",
         "display_block",
         {"3", "0x40000000"},
         "\nOmbrixLib Error  : [display0](cpp/abstract_module:254)\n"
         "Module 2 is trying to read from device 9 with an invalid offset 0x40000000.\n\n",
         0,
         none},
        {"display0 block of 2^32 - 1 records",
         "display_block",
         {"0xFFFFFFFF", "0x1000"},
         "\nOmbrixLib Error  : [display0](cpp/abstract_module:254)\n"
         "Module 2 is trying to read from device 9 with an invalid offset 0x1000.\n\n",
         0,
         none},
        {"display0 block of 1 GiB, one record more than fits",
         "display_block",
         {"0x4000000", "0x10"},
         "\nOmbrixLib Error  : [display0](cpp/abstract_module:254)\n"
         "Module 2 is trying to read from device 9 with an invalid offset 0x10.\n\n",
         0,
         none},
        {"display0 block ending at the end of the window",
         "display_block",
         {"1", "0x3FFFFFF0"},
         nullptr,
         1,
         one_record},
        // Block 1 follows block 0 directly.
        {"display0 block 1 past the window",
         "display_block",
         {"1", "0x3FFFFFF0", "2"},
         "\nOmbrixLib Error  : [display0](cpp/abstract_module:254)\n"
         "Module 2 is trying to read from device 9 with an invalid offset 0x40000000.\n\n",
         1,
         one_record},
        {"display0 empty block", "display_block", {"0", "0x1000"}, nullptr, 1, empty_block},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        probe_setup setup;
        setup.mode = c.mode;
        setup.values = c.values;
        const probe_run run = run_probe(setup);
        const std::string& out = run.result.out;
        EXPECT_TRUE(run.result.exited) << run.all;
        expect_normal_end(run);
        if (c.report != nullptr) {
            EXPECT_EQ(run.result.exit_status, kFailedStatus) << run.all;
            const std::string who = std::string(c.mode).substr(0, std::string(c.mode).find('_')) + "0";
            EXPECT_NE(out.find(std::string(c.report) + "\nOmbrixLib Warning: [" + who + "]\n" + kModuleStop),
                      std::string::npos)
                << run.all;
            EXPECT_EQ(count_of(out, "OmbrixLib Error"), 1u) << run.all;
        } else {
            EXPECT_EQ(run.result.exit_status, kStoppedStatus) << run.all;
            EXPECT_EQ(count_of(out, "OmbrixLib Error"), 0u) << run.all;
        }
        // A stopped module shows no frame after the refused one.
        EXPECT_EQ(count_of(out, "frames/second\n"), c.frames) << run.all;
        // The frame's duration follows the block.
        const size_t duration = 8 * c.frames;
        ASSERT_EQ(run.sent.size(), c.sent.size() + duration) << run.all;
        EXPECT_EQ(bytes(run.sent.begin(), run.sent.begin() + c.sent.size()), c.sent);
        // The probe holds a few MiB; a block allocated for the count would take 1 GiB or more.
        EXPECT_LT(run.result.max_rss_kb, 256 * 1024) << "KiB";
    }
}

}  // namespace
