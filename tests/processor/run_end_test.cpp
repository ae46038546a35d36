// Every way a run with a processor peer ends, on run_end_probe in a fresh working directory: the peer
// connects and then only waits (or sends the requests that stop the run), answering the simulator's requests
// or, as a silent peer, none of them. Whatever stops the run, it ends through the normal end path within a
// second (a silent peer gets kEndAnswerBound more): the end request reaches the peer, the end report is
// printed, `end_of_simulation` is written; the exit status tells whether an error ended the run. Every
// request of the peer is answered as its script expects, and no answer comes before the start of the
// simulation.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "include/parvex/TLMuTag.h"
#include "include/parvex/stream_handler.h"
#include "tests/support/config_index.h"
#include "tests/support/plugin_log.h"
#include "tests/support/process_runner.h"
#include "tests/support/processor_peer.h"
#include "tests/support/prompt.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text.h"
#include "tests/transport/transport_test_util.h"

using processor_peer::json;

namespace {

using clock_type = std::chrono::steady_clock;

using parvexu::TLMU_END_OF_SIMULATION;
using parvexu::TLMU_IRQ;
using parvexu::TLMU_START_OF_SIMULATION;

// What stops the run, as the peer's log times it.
enum class trigger {
    start,         // stopped as soon as it starts: from the start request
    first_step,    // the peer's first request: from its sending
    stop_file,     // the test creates "sc_stop" once the peer has the start request
    silent_peer,   // the test creates "sc_stop" once the peer has a request, which it does not answer
    not_measured,  // the peer closes the link, or there is none
};

// How the peer answers the simulator's requests.
enum class answers { all, none, another_tag };

struct run_end_case {
    const char* name;  // also the probe's case
    bool reset_manager_entry;
    bool module_entry;
    bool plugin;
    const char* script;  // the peer's; null: nobody listens
    answers peer;
    trigger stop;
    int exit_status;
    const char* printed;              // a part of standard output, printed once, that names the cause
    bool end_request;                 // the end of the simulation reaches the peer
    bool answered_before_end = true;  // every answer reaches the peer before the end request
};

// Names the case in test listings.
void PrintTo(const run_end_case& c, std::ostream* os) { *os << c.name; }

const char* const kWaits = R"([{"op": "wait", "tag": 5}])";
// Sent as soon as the peer has the link, often before the simulation starts; answered only after the start
// request.
const char* const kSyncThenWaits =
    R"([{"op": "sync", "ns": 10, "expect": {"status": "ERROR", "tag": 2}}, {"op": "wait", "tag": 5}])";
const char* const kEndLeftUnanswered =
    "WARNING: QEMU did not answer the request with tag 5 before the end of the run\n";

const run_end_case kCases[] = {
    {"reset_manager_without_entry", false, false, false, kWaits, answers::all, trigger::start, 1,
     "\nOmbrixLib Error  : [reset_manager0](cpp/reset_manager_service:34)\n"
     "Cannot find reset manager configuration file\n",
     true},
    // The stop made while the platform is built bounds the waits for the start's and the end's answers.
    {"reset_manager_without_entry_silent_peer", false, false, false, kWaits, answers::none, trigger::start, 1,
     "\nOmbrixLib Error  : [reset_manager0](cpp/reset_manager_service:34)\n"
     "Cannot find reset manager configuration file\n",
     true},
    // The run ends at 0 s; the sync that the peer sends at once is answered after the start request, and,
    // when it comes with the end request's answer, before the link closes.
    {"module_without_entry", true, false, false, kSyncThenWaits, answers::all, trigger::start, 1,
     "\nOmbrixLib Error  : [reception0](cpp/abstract_module_service:21)\nCannot find Module's configuration "
     "file\n",
     true, false},
    {"module_without_entry_silent_peer", true, false, false, kSyncThenWaits, answers::none, trigger::start, 1,
     "\nOmbrixLib Error  : [reception0](cpp/abstract_module_service:21)\nCannot find Module's configuration "
     "file\n",
     true},
    // Raised while the APU's thread serves that very request, which was served: answered OK.
    {"critical_monitoring_error", true, false, true,
     R"([{"op": "sw_event", "processor": 0, "core": 0, "number": 3, "kind": 7, "sequence": 1,
          "expect": {"status": "OK", "tag": 6}},
         {"op": "wait", "tag": 5}])",
     answers::all, trigger::first_step, 1,
     "\nOmbrixLib Error  : [Monitor Engine](cpp/monitor_engine:32)\n"
     "Critical error has been reported: the simulation will end\n",
     true},
    // The code is only reported. The write took effect: answered OK, before the end of the simulation.
    {"software_stop", true, false, false,
     R"([{"op": "write", "address": "0xA4002000", "data": "03000000", "expect": {"status": "OK", "tag": 0}},
         {"op": "wait", "tag": 5}])",
     answers::all, trigger::first_step, 0, "Processor requested to stop the simulation with exit code 3",
     true},
    {"bus_error", true, false, false,
     R"([{"op": "read", "address": "0xA4002010", "length": 4, "expect": {"status": "ERROR", "tag": 0}},
         {"op": "wait", "tag": 5}])",
     answers::all, trigger::first_step, 1, "Stopping after transaction error on bus\n", true},
    // Refused by the interconnect like an address no slave covers. Its low 32 bits are the stop register's.
    {"bus_access_beyond_4GiB", true, false, false,
     R"([{"op": "write", "address": "0x1A4002000", "data": "03000000", "expect": {"status": "ERROR", "tag": 0}},
         {"op": "wait", "tag": 5}])",
     answers::all, trigger::first_step, 1,
     "Cannot route an access of 4 bytes at destination address 0X1A4002000: it does not fit below address "
     "0X100000000\n\nStopping after transaction error on bus\n",
     true},
    {"bus_read_across_4GiB", true, false, false,
     R"([{"op": "read", "address": "0xFFFFFFFC", "length": 8, "expect": {"status": "ERROR", "tag": 0}},
         {"op": "wait", "tag": 5}])",
     answers::all, trigger::first_step, 1,
     "Cannot route an access of 8 bytes at destination address 0XFFFFFFFC: it does not fit below address "
     "0X100000000\n\nStopping after transaction error on bus\n",
     true},
    // The module goes wrong during the peer's sync, which the stop cuts short.
    {"module_api_misuse", true, true, false, kSyncThenWaits, answers::all, trigger::start, 1,
     "Cannot find port to use for communication from module 6 to module 9 with width 4.\n", true},
    {"process_error_report", true, true, false, kSyncThenWaits, answers::all, trigger::start, 1,
     "error raised by a process", true},
    {"stop_file", true, false, false,
     R"([{"op": "sync", "ns": 10, "expect": {"status": "OK", "tag": 2}}, {"op": "wait", "tag": 5}])",
     answers::all, trigger::stop_file, 0, "Starting simulation.\n", true},
    // The first request (the start of the simulation or a timestamp) holds the run until the stop; the end
    // then waits kEndAnswerBound in all for answers that do not come.
    {"stop_file_with_a_silent_peer", true, false, false, kWaits, answers::none, trigger::silent_peer, 0,
     kEndLeftUnanswered, true},
    // The peer's next request, sent once the stop register's write is answered, comes while the end waits for
    // the end request's answer: it is still answered, refused, before the link closes.
    {"request_just_before_the_end", true, false, false,
     R"([{"op": "faults", "never_answer": true, "tags": [5]},
         {"op": "write", "address": "0xA4002000", "data": "00000000", "expect": {"status": "OK", "tag": 0}},
         {"op": "sync", "ns": 10, "expect": {"status": "ERROR", "tag": 2}},
         {"op": "wait", "tag": 5}])",
     answers::all, trigger::first_step, 0, kEndLeftUnanswered, true, false},
    // Answers are taken in order whatever their tag: the first one is reported, and the run goes on.
    {"peer_answering_with_another_tag", true, false, false,
     R"([{"op": "sync", "ns": 10, "expect": {"status": "OK", "tag": 2}},
         {"op": "write", "address": "0xA4002000", "data": "00000000", "expect": {"status": "OK", "tag": 0}},
         {"op": "wait", "tag": 5}])",
     answers::another_tag, trigger::first_step, 0,
     "WARNING: QEMU sent a response with tag 9 to the request with tag ", true},
    // The link's threads print before the start (a request that only the simulator sends), while the
    // platform is being built: standard output is set up before them.
    {"print_before_the_start", true, false, false,
     R"([{"op": "request", "tag": 1, "data": "01000000", "expect": {"status": "ERROR", "tag": 1}},
         {"op": "write", "address": "0xA4002000", "data": "00000000", "expect": {"status": "OK", "tag": 0}},
         {"op": "wait", "tag": 5}])",
     answers::all, trigger::first_step, 0, "unimplemented!\n", true},
    {"peer_closing", true, false, false, R"([{"op": "wait", "tag": 4}, {"op": "close"}])", answers::all,
     trigger::not_measured, 0, "Starting simulation.\n", false},
    // A link that breaks is an error of the run; the link is gone, so the end request cannot go out.
    {"peer_sending_garbage", true, false, false,
     R"([{"op": "wait", "tag": 4}, {"op": "raw", "hex": "ffffffffffffffffffffff"}])", answers::all,
     trigger::not_measured, 1, "ERROR: transport to QEMU stopped: could not read a message: ", false},
    // Answers are taken in order: should a timestamp be open when the extra answer comes, that timestamp's
    // own answer is then the one too many.
    {"peer_answering_no_request", true, false, false,
     R"([{"op": "wait", "tag": 4}, {"op": "raw", "hex": "020000000000000000000009000000"}])", answers::all,
     trigger::not_measured, 1, " while no request was open\n", false},
    // The peer's access fails for want of the answer, because the peer closed the link: that close decides.
    {"peer_closing_during_ddr_access", true, false, false,
     R"([{"op": "faults", "never_answer": true, "tags": [0]},
         {"op": "read", "address": "0x100", "length": 4, "no_answer": true},
         {"op": "wait", "tag": 0}, {"op": "close"}])",
     answers::all, trigger::not_measured, 0, "Stopping after transaction error on bus\n", false},
    {"failed_connection", true, false, false, nullptr, answers::all, trigger::not_measured, 1,
     "ERROR: HW simulation could not connect to QEMU (127.0.0.1:", false},
};

class RunEnd : public testing::TestWithParam<run_end_case> {};

void write_index(const test_support::TempDir& dir, const run_end_case& c) {
    test_support::ConfigIndex index;
    index.add_address_range(dir, "simulation_helper0_range", 0xA4002000, 0xA4002FFF);
    dir.write("no_adapters.json", R"({"adapter_names": []})");
    index.add("interconnect_monitoring", "zynq_ultrascale_interconnect0_monitoring_info",
              dir.file("no_adapters.json"), test_support::schema_path("MonitoringInterconnect.avsc"));
    if (c.reset_manager_entry) {
        dir.write("reset_manager0.json",
                  R"({"reset_cycles": 2, "running_period": {"value": 1.0, "unit": "MS"}})");
        index.add("reset_managers", "reset_manager0", dir.file("reset_manager0.json"),
                  test_support::schema_path("ResetManagerInfo.avsc"));
    }
    if (c.module_entry) {
        dir.write("reception0.json",
                  R"({"module_read_routes": [], "module_write_routes": [], "register_write_routes": [],)"
                  R"( "register_read_routes": [], "device_routes": []})");
        index.add("modules", "reception0", dir.file("reception0.json"),
                  test_support::schema_path("ModuleRoutingInfo.avsc"));
    }
    if (c.plugin) {
        dir.write("monitoring.json",
                  test_support::monitoring_record(OMBRIX_RECORDING_PLUGIN, "log=plugin.log"));
        index.add("monitoring_engines", "MonitoringEngine", dir.file("monitoring.json"),
                  test_support::schema_path("MonitoringEngineInfo.avsc"));
    }
    index.write(dir.path());
}

// The peer-log time of the first entry that `match` selects; negative when there is none.
double time_of(const std::vector<json>& log, const std::function<bool(const json&)>& match) {
    for (const json& e : log) {
        if (match(e)) return e.value("t", -1.0);
    }
    return -1.0;
}

}  // namespace

TEST_P(RunEnd, EndsThroughTheEndPath) {
    const run_end_case& c = GetParam();
    test_support::TempDir dir;
    write_index(dir, c);
    std::unique_ptr<processor_peer::peer_process> peer;
    std::string port;
    if (c.script != nullptr) {
        std::vector<std::string> args;
        if (c.peer == answers::none) args.push_back("--never-answer");
        if (c.peer == answers::another_tag) args.insert(args.end(), {"--wrong-tag", "9"});
        peer.reset(new processor_peer::peer_process(dir, c.script, args));
        port = peer->port();
    } else {
        transport_test::raw_listener closed;
        port = closed.port_text();
    }

    test_support::ProcessOptions options;
    options.cwd = dir.path();
    options.environment["SYSTEMC_DISABLE_COPYRIGHT_MESSAGE"] = "1";
    options.timeout_seconds = 20;
    test_support::ProcessResult r;
    std::thread run([&] { r = test_support::run_process(RUN_END_PROBE, {c.name, port}, options); });
    double stop_file_to_end = -1;
    if (c.stop == trigger::stop_file || c.stop == trigger::silent_peer) {
        const auto has = [](int tag) {
            return [tag](const json& e) { return processor_peer::is_message(e, "in", "request", tag); };
        };
        // A silent peer holds the first request it gets: the start of the simulation or a timestamp.
        const auto any_request = [](const json& e) {
            return e.value("dir", "") == "in" && e.value("kind", "") == "request";
        };
        if (c.stop == trigger::stop_file) {
            EXPECT_TRUE(peer->wait_for(has(TLMU_START_OF_SIMULATION), std::chrono::seconds(10)));
        } else {
            EXPECT_TRUE(peer->wait_for(any_request, std::chrono::seconds(10)));
        }
        const auto created = clock_type::now();
        dir.write("sc_stop", "");
        EXPECT_TRUE(peer->wait_for(has(TLMU_END_OF_SIMULATION), std::chrono::seconds(10)));
        stop_file_to_end = std::chrono::duration<double>(clock_type::now() - created).count();
    }
    run.join();

    const std::string& out = r.out;
    ASSERT_TRUE(r.exited) << (r.timed_out ? "timed out\n" : "") << out << r.err;
    EXPECT_EQ(r.exit_status, c.exit_status) << out << r.err;
    EXPECT_EQ(test_support::count_of(out, c.printed), 1u) << out;
    EXPECT_EQ(out.find("standard output is still buffered"), std::string::npos) << out;
    // A connect that failed is reported once, where it failed.
    if (c.script == nullptr) {
        EXPECT_EQ(out.find("ERROR: transport to QEMU stopped"), std::string::npos) << out;
    }
    const size_t started = out.find("Starting simulation.\n");
    const size_t ended = out.find("\nSimulation has ended @");
    EXPECT_NE(started, std::string::npos) << out;
    EXPECT_NE(ended, std::string::npos) << out;
    EXPECT_LT(started, ended) << out;
    EXPECT_NE(out.find(" seconds.\n\n", ended), std::string::npos) << out;
    EXPECT_TRUE(dir.exists("end_of_simulation"));

    if (!peer) return;
    const test_support::ProcessResult& p = peer->wait();
    EXPECT_TRUE(p.exited && p.exit_status == 0) << processor_peer::describe(p);
    const std::vector<json> log = peer->log();
    EXPECT_EQ(processor_peer::messages(log, "in", "request", TLMU_END_OF_SIMULATION).size(),
              c.end_request ? 1u : 0u);
    const double end_at = time_of(log, [](const json& e) {
        return processor_peer::is_message(e, "in", "request", TLMU_END_OF_SIMULATION);
    });
    // No request that the simulator serves is answered before the start request (one that only the simulator
    // sends is answered at once, with nothing to serve); none after the end request unless the peer asked
    // meanwhile.
    const int start_index = processor_peer::first_index(log, "in", "request", TLMU_START_OF_SIMULATION);
    const int end_index = processor_peer::first_index(log, "in", "request", TLMU_END_OF_SIMULATION);
    for (size_t i = 0; i < log.size(); ++i) {
        const json& e = log[i];
        if (e.value("dir", "") != "in" || e.value("kind", "") != "response") continue;
        if (e.value("tag", -1) != TLMU_IRQ) {
            EXPECT_GT(static_cast<int>(i), start_index) << "answered before the start: " << e.dump();
        }
        if (c.answered_before_end && end_index >= 0) {
            EXPECT_LT(static_cast<int>(i), end_index) << "answered after the end: " << e.dump();
        }
    }
    const double end_bound =
        1.0 + (c.peer == answers::none
                   ? std::chrono::duration<double>(parvex::stream_handler::kEndAnswerBound).count()
                   : 0.0);
    double from = -1;
    switch (c.stop) {
        case trigger::start:
            from = time_of(log, [](const json& e) {
                return processor_peer::is_message(e, "in", "request", TLMU_START_OF_SIMULATION);
            });
            break;
        case trigger::first_step:
            from = time_of(log, [](const json& e) {
                return e.value("dir", "") == "out" && e.value("kind", "") == "request";
            });
            break;
        case trigger::stop_file:
            EXPECT_LT(stop_file_to_end, test_support::kPromptSeconds);
            break;
        case trigger::silent_peer:
            EXPECT_LT(stop_file_to_end, end_bound);
            break;
        case trigger::not_measured:
            break;
    }
    if (c.stop == trigger::start || c.stop == trigger::first_step) {
        ASSERT_GE(from, 0.0);
        ASSERT_GE(end_at, 0.0);
        EXPECT_LT(end_at - from, end_bound) << out;
    }
}

INSTANTIATE_TEST_SUITE_P(Apu, RunEnd, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<run_end_case>& info) { return info.param.name; });
