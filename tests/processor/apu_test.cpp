// The APU against the processor-peer stand-in: the peer's requests (bus accesses, syncs, software events,
// start offset, debug-ready signal), the simulator's own messages (start, end, timestamps), and every way a
// run ends. Each case is its own process (one kernel, one process-wide global stop).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <regex>
#include <string>
#include <systemc>
#include <thread>
#include <vector>

#include "cpp/global_stop.h"
#include "cpp/monitor_engine.h"
#include "cpp/run_stop.h"
#include "cpp/zynq_ultrascale_apu.h"
#include "include/parvex/TLMuTag.h"
#include "tests/support/config_index.h"
#include "tests/support/loopback_listener.h"
#include "tests/support/plugin_log.h"
#include "tests/support/print_capture.h"
#include "tests/support/processor_peer.h"
#include "tests/support/prompt.h"
#include "tests/support/recording_slave.h"
#include "tests/support/temp_dir.h"
#include "tests/support/thread_state.h"
#include "tests/transport/transport_test_util.h"

using processor_peer::first_index;
using processor_peer::json;
using processor_peer::last_index;
using processor_peer::little_endian;
using processor_peer::messages;
using processor_peer::peer_process;
using sc_core::SC_NS;
using sc_core::sc_time;
using test_support::kPromptSeconds;
using test_support::seconds_since;
using test_support::TempDir;

namespace {

using clock_type = std::chrono::steady_clock;

using namespace parvexu;

enum : unsigned { kSourceId = 10 };

const char* const kErrorStop = "Stopping after transaction error on bus\n";

bool contains(const std::string& text, const std::string& what) {
    return text.find(what) != std::string::npos;
}

// The APU as the platform builds it, its interrupt input on a signal and its master port on a recording
// slave (or left unbound).
struct apu_platform {
    sc_core::sc_signal<bool> irq{"irq"};
    test_support::RecordingSlave slave;
    std::unique_ptr<zynq_ultrascale_apu> apu;

    explicit apu_platform(const std::string& port, bool bind_master = true, bool verbose = false,
                          bool server = false) {
        apu.reset(
            new zynq_ultrascale_apu("zynq_ultrascale_apu0", kSourceId, "127.0.0.1", port, server, verbose));
        apu->irq_in(irq);
        if (bind_master) apu->axi_master(slave);
    }
};

// Calls `action` at simulated time `at`.
struct timed_action : sc_core::sc_module {
    SC_HAS_PROCESS(timed_action);
    timed_action(const sc_core::sc_module_name& name, sc_time at, std::function<void()> action)
        : sc_core::sc_module(name), at(at), action(std::move(action)) {
        SC_THREAD(run);
    }
    void run() {
        wait(at);
        action();
    }
    sc_time at;
    std::function<void()> action;
};

// The values of the timestamps (tag 7) the peer received between the starts of two of its script steps
// (from_step -1: from the connection on).
std::vector<uint64_t> timestamps_between_steps(const std::vector<json>& log, int from_step, int to_step) {
    std::vector<uint64_t> values;
    bool inside = from_step < 0;
    for (const json& e : log) {
        if (e.value("event", "") == "step") {
            if (e.value("index", -1) == from_step) inside = true;
            if (e.value("index", -1) == to_step) inside = false;
        }
        if (inside && processor_peer::is_message(e, "in", "request", TLMU_TIMESTAMP)) {
            values.push_back(little_endian(e.value("data", "")));
        }
    }
    return values;
}

// Monitoring on, with the recording plug-in writing to `plugin_log`.
void add_recording_monitoring(const TempDir& dir, test_support::ConfigIndex& index,
                              const std::string& plugin_log) {
    dir.write("monitoring.json",
              test_support::monitoring_record(OMBRIX_RECORDING_PLUGIN,
                                              test_support::recording_plugin_argument(plugin_log)));
    index.add("monitoring_engines", "MonitoringEngine", dir.file("monitoring.json"),
              test_support::schema_path("MonitoringEngineInfo.avsc"));
}

// The processor's debug record, naming `ready_file` as its debug-ready file.
void add_debug_record(const TempDir& dir, test_support::ConfigIndex& index, const std::string& ready_file) {
    dir.write("debug.json", "{\"debug_ready_file\": \"" + ready_file + "\"}");
    index.add("processor_debugging", "zynq_ultrascale_apu0.debug", dir.file("debug.json"),
              test_support::schema_path("ProcessorDebugging.avsc"));
}

}  // namespace

// The peer's reads and writes reach the slave behind "axi_master" stamped with the APU's source id, are
// answered with the slave's data, and each takes the delay the slave annotated.
TEST(Apu, PeerBusAccessesReachTheSlave) {
    TempDir dir;
    peer_process peer(dir, R"([
        {"op": "read", "address": "0xA4000010", "length": 4,
         "expect": {"status": "OK", "data": "78563412", "tag": 0}},
        {"op": "write", "address": "0xA4000020", "data": "01020304", "byte_enable": "ff00ff00",
         "expect": {"status": "OK", "data": "01020304", "tag": 0}},
        {"op": "read", "address": "0xA4000024", "length": 8,
         "expect": {"status": "OK", "data": "aaaaaaaaaaaaaaaa"}},
        {"op": "close"}])");
    {
        apu_platform platform(peer.port());
        platform.slave.added_delay = sc_time(40, SC_NS);
        platform.slave.fill = 0xAA;
        platform.slave.poke32(0xA4000010, 0x12345678);
        sc_core::sc_start();
        EXPECT_EQ(sc_core::sc_time_stamp(), sc_time(120, SC_NS));

        const auto& accesses = platform.slave.accesses();
        ASSERT_EQ(accesses.size(), 3u);
        struct Expected {
            tlm::tlm_command command;
            uint64_t address;
            unsigned length;
            bool byte_enables;
            double at_ns;
        };
        const Expected expected[] = {{tlm::TLM_READ_COMMAND, 0xA4000010, 4, false, 0},
                                     {tlm::TLM_WRITE_COMMAND, 0xA4000020, 4, true, 40},
                                     {tlm::TLM_READ_COMMAND, 0xA4000024, 8, false, 80}};
        for (size_t i = 0; i < 3; ++i) {
            SCOPED_TRACE("access " + std::to_string(i));
            EXPECT_EQ(accesses[i].command, expected[i].command);
            EXPECT_EQ(accesses[i].address, expected[i].address);
            EXPECT_EQ(accesses[i].length, expected[i].length);
            EXPECT_EQ(accesses[i].byte_enables, expected[i].byte_enables);
            EXPECT_EQ(accesses[i].source_id, kSourceId);
            EXPECT_EQ(accesses[i].delay, sc_core::SC_ZERO_TIME);
            EXPECT_EQ(accesses[i].time, sc_time(expected[i].at_ns, SC_NS));
        }
        EXPECT_EQ(accesses[1].data, (std::vector<unsigned char>{1, 2, 3, 4}));
    }
    const auto& r = peer.wait();
    EXPECT_TRUE(r.exited && r.exit_status == 0) << processor_peer::describe(r);
}

namespace {

// Counts its 10 ns clock cycles, half a period off the sync boundaries so that a count read at a boundary
// does not depend on the order of processes within one time step.
struct ticker : sc_core::sc_module {
    SC_HAS_PROCESS(ticker);
    explicit ticker(const sc_core::sc_module_name& name) : sc_core::sc_module(name) { SC_THREAD(run); }
    void run() {
        wait(5, SC_NS);
        for (;;) {
            ++ticks;
            wait(10, SC_NS);
        }
    }
    int ticks = 0;
};

// A recording slave that also notes how many cycles the ticker has counted at each access.
struct ticking_slave : test_support::RecordingSlave {
    ticker* clock = nullptr;
    std::vector<int> ticks;
    void access(tlm::tlm_generic_payload& payload, sc_time& delay) override {
        ticks.push_back(clock->ticks);
        RecordingSlave::access(payload, delay);
    }
};

}  // namespace

// Simulated time advances by a positive sync and by nothing else; the rest of the platform runs meanwhile.
// The answer to a sync carries its own bytes and OK, the first of the run included.
TEST(Apu, SyncLetsSimulatedTimeAdvance) {
    TempDir dir;
    peer_process peer(dir, R"([
        {"op": "sync", "ns": 1000, "expect": {"status": "OK", "data": "e803000000000000", "tag": 2}},
        {"op": "read", "address": "0x100", "length": 4, "expect": {"status": "OK"}},
        {"op": "sync", "ns": 0, "expect": {"status": "OK", "data": "0000000000000000", "tag": 2}},
        {"op": "read", "address": "0x100", "length": 4},
        {"op": "sync", "ns": -5, "expect": {"status": "OK", "data": "fbffffffffffffff"}},
        {"op": "read", "address": "0x100", "length": 4},
        {"op": "sync", "ns": 250, "expect": {"status": "OK"}},
        {"op": "read", "address": "0x100", "length": 4},
        {"op": "close"}])");
    {
        ticker clock("clock");
        ticking_slave slave;
        slave.clock = &clock;
        sc_core::sc_signal<bool> irq("irq");
        zynq_ultrascale_apu apu("zynq_ultrascale_apu0", kSourceId, "127.0.0.1", peer.port(), false, false);
        apu.irq_in(irq);
        apu.axi_master(slave);
        sc_core::sc_start();

        std::vector<sc_time> at;
        for (const auto& a : slave.accesses()) at.push_back(a.time);
        const sc_time us(1000, SC_NS);
        EXPECT_EQ(at, (std::vector<sc_time>{us, us, us, sc_time(1250, SC_NS)}));
        EXPECT_EQ(slave.ticks, (std::vector<int>{100, 100, 100, 125}));
    }
    const auto& r = peer.wait();
    EXPECT_TRUE(r.exited && r.exit_status == 0) << processor_peer::describe(r);
}

// Requests shorter than what their serving function reads, and a sync beyond the kernel's largest time, are
// answered ERROR and change nothing: no time passes, no software event is reported (the APU is not even
// attached), the offset stays 0. The refusal is that request's answer only: the next sync is answered OK. A
// tag the simulator only sends is answered ERROR, also after a bus access that went well.
TEST(Apu, MalformedRequestsAreRefused) {
    TempDir dir;
    peer_process peer(dir, R"([
        {"op": "read", "address": "0x100", "length": 4, "expect": {"status": "OK"}},
        {"op": "request", "tag": 2, "data": "e8030000", "expect": {"status": "ERROR", "data": "e8030000", "tag": 2}},
        {"op": "sync", "ns": 0, "expect": {"status": "OK", "data": "0000000000000000", "tag": 2}},
        {"op": "request", "tag": 2, "expect": {"status": "ERROR", "data": "", "tag": 2}},
        {"op": "request", "tag": 6, "data": "000000000100000003000000", "expect": {"status": "ERROR", "tag": 6}},
        {"op": "request", "tag": 8, "data": "10270000", "expect": {"status": "ERROR", "tag": 8}},
        {"op": "sync", "ns": 9223372036854775807, "expect": {"status": "ERROR", "data": "ffffffffffffff7f"}},
        {"op": "request", "tag": 1, "data": "01000000", "expect": {"status": "ERROR", "data": "01000000", "tag": 1}},
        {"op": "read", "address": "0x100", "length": 4, "expect": {"status": "OK"}},
        {"op": "wait", "tag": 7, "more": 2},
        {"op": "close"}])");
    test_support::PrintCapture capture;
    {
        apu_platform platform(peer.port());
        sc_core::sc_start();
        ASSERT_EQ(platform.slave.accesses().size(), 2u);
        EXPECT_EQ(platform.slave.accesses()[1].time, sc_core::SC_ZERO_TIME);
    }
    const auto& r = peer.wait();
    EXPECT_TRUE(r.exited && r.exit_status == 0) << processor_peer::describe(r);
    const std::string text = capture.text();
    for (const char* refusal :
         {"QEMU request with tag 2 carries 4 data bytes where 8 are needed: ignored\n",
          "QEMU request with tag 2 carries 0 data bytes where 8 are needed: ignored\n",
          "QEMU request with tag 6 carries 12 data bytes where 14 are needed: ignored\n",
          "QEMU request with tag 8 carries 4 data bytes where 8 are needed: ignored\n",
          "QEMU sync of 9223372036854775807 ns goes past the largest simulated time: ignored\n"}) {
        EXPECT_TRUE(contains(
            text, std::string("\nOmbrixLib Warning: [zynq_ultrascale_apu0.arm_parvex_services]\n") + refusal))
            << text;
    }
    for (uint64_t t : timestamps_between_steps(peer.log(), -1, 100)) EXPECT_EQ(t, 0u);
}

namespace {

// One request of the peer and what it must come to.
struct request_row {
    const char* what;
    json step;            // the peer's script step
    const char* status;   // of the answer the peer receives
    bool reaches;         // a bus access that reaches the slave (with the step's address and length)
    std::string report;   // what the simulator reports for it through the output hooks
    std::string console;  // what it prints on standard output
};

// Names the row in failure messages.
std::string row_name(const request_row& row) { return std::string(row.what) + ": " + row.step.dump(); }

// `text` without its line end; the report adds one of its own after it.
std::string refusal_warning(const std::string& text) {
    return "\nOmbrixLib Warning: [zynq_ultrascale_apu0.arm_parvex_services]\n" + text + "\n\n";
}

// The answer the peer received to its script step `index`: the first response after that step began.
json answer_to_step(const std::vector<json>& log, int index) {
    bool inside = false;
    for (const json& e : log) {
        if (e.value("event", "") == "step") inside = e.value("index", -1) == index;
        if (inside && e.value("dir", "") == "in" && e.value("kind", "") == "response") return e;
    }
    return json();
}

uint64_t step_number(const json& value) {
    return value.is_string() ? std::stoull(value.get<std::string>(), nullptr, 0) : value.get<uint64_t>();
}

// The rows' steps in order, then whatever `tail` adds, then the close.
std::string script_of(const std::vector<request_row>& rows, const std::vector<json>& tail = {}) {
    json steps = json::array();
    for (const request_row& row : rows) steps.push_back(row.step);
    for (const json& step : tail) steps.push_back(step);
    steps.push_back({{"op", "close"}});
    return steps.dump();
}

// Each row's answer status; the slave saw exactly the rows that reach it, in order; the reports and the
// standard output are the rows' texts, in order.
void expect_rows(const std::vector<request_row>& rows, const std::vector<json>& log,
                 const std::vector<test_support::SlaveAccess>& accesses, const std::string& report,
                 const std::string& console) {
    std::string reports;
    std::string printed;
    size_t reached = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        const request_row& row = rows[i];
        SCOPED_TRACE(row_name(row));
        const json answer = answer_to_step(log, static_cast<int>(i));
        ASSERT_FALSE(answer.is_null()) << "no answer";
        EXPECT_EQ(answer.value("status", ""), row.status);
        if (row.reaches) {
            ASSERT_LT(reached, accesses.size()) << "did not reach the slave";
            const bool write = row.step.value("op", "") == "write";
            const size_t length = write ? row.step.value("data", "").size() / 2 : row.step.value("length", 4);
            EXPECT_EQ(accesses[reached].address, step_number(row.step["address"]));
            EXPECT_EQ(accesses[reached].length, length);
            EXPECT_EQ(accesses[reached].command, write ? tlm::TLM_WRITE_COMMAND : tlm::TLM_READ_COMMAND);
            ++reached;
        }
        reports += row.report;
        printed += row.console;
    }
    EXPECT_EQ(accesses.size(), reached) << "accesses the rows do not account for";
    EXPECT_EQ(report, reports);
    EXPECT_EQ(console, printed);
}

// Plays the rows against an APU whose master port is on a recording slave (which reads 0xAA where nothing
// was written) and checks them.
void play_bus_rows(const std::vector<request_row>& rows) {
    TempDir dir;
    peer_process peer(dir, script_of(rows));
    test_support::PrintCapture capture;
    testing::internal::CaptureStdout();
    std::vector<test_support::SlaveAccess> accesses;
    {
        apu_platform platform(peer.port());
        platform.slave.fill = 0xAA;
        sc_core::sc_start();
        accesses = platform.slave.accesses();
    }
    const std::string out = testing::internal::GetCapturedStdout();
    const auto& r = peer.wait();
    EXPECT_TRUE(r.exited && r.exit_status == 0) << processor_peer::describe(r);
    expect_rows(rows, peer.log(), accesses, capture.text(),
                out.substr(0, out.rfind("\nInfo: /OSCI/SystemC: Simulation stopped by user.\n")));
}

json read_step(uint64_t address, unsigned length) {
    return {{"op", "read"}, {"address", address}, {"length", length}};
}

json write_step(uint64_t address, const std::string& data) {
    return {{"op", "write"}, {"address", address}, {"data", data}};
}

}  // namespace

// A bus access without data moves nothing: answered ERROR with a warning, no access, and the run goes on.
TEST(Apu, BusAccessWithoutDataIsRefused) {
    const std::string refusal =
        refusal_warning("QEMU request with tag 0 carries 0 data bytes where 1 are needed: ignored");
    play_bus_rows({
        {"DDR read of 0 bytes", read_step(0x10000000, 0), "ERROR", false, refusal, ""},
        {"write of no bytes", write_step(0xA4001024, ""), "ERROR", false, refusal, ""},
        {"read of 4 bytes", read_step(0x10000000, 4), "OK", true, "", ""},
        {"read of 0 bytes after one that went well", read_step(0x10000000, 0), "ERROR", false, refusal, ""},
    });
}

// Every request other than a bus access is answered OK when it was served and ERROR when it was refused,
// whatever came before it: the first sync of the run is OK, a refusal after a bus access is still ERROR. A
// tag that only the simulator sends is never served. What each served request did is checked after the run:
// the time its syncs let pass, the debug-ready file, the one software event at the plug-in, the offset in
// the timestamps.
TEST(Apu, AnswersSayWhetherTheRequestWasServed) {
    TempDir dir;
    const std::string plugin_log = dir.file("plugin.log");
    test_support::ConfigIndex index;
    add_recording_monitoring(dir, index, plugin_log);
    add_debug_record(dir, index, dir.file("debug_ready"));
    index.install();

    const json sync_10 = {{"op", "sync"}, {"ns", 10}};
    const json sync_20 = {{"op", "sync"}, {"ns", 20}};
    const json event = {{"op", "sw_event"}, {"processor", 1}, {"core", 2},
                        {"number", 33},     {"kind", 7},      {"sequence", 0}};
    const std::vector<request_row> rows = {
        {"first sync of the run", sync_10, "OK", false, "", ""},
        {"sync of 4 bytes",
         {{"op", "request"}, {"tag", TLMU_SYNC}, {"data", "e8030000"}},
         "ERROR",
         false,
         refusal_warning("QEMU request with tag 2 carries 4 data bytes where 8 are needed: ignored"),
         ""},
        {"sync of 0", {{"op", "sync"}, {"ns", 0}}, "OK", false, "", ""},
        {"sync past the largest time",
         {{"op", "sync"}, {"ns", INT64_MAX}},
         "ERROR",
         false,
         refusal_warning("QEMU sync of 9223372036854775807 ns goes past the largest simulated time: ignored"),
         ""},
        {"wait for connection", {{"op", "wait_for_connection"}}, "OK", false, "", ""},
        {"software event", event, "OK", false, "", ""},
        {"software event of 12 bytes",
         {{"op", "request"}, {"tag", TLMU_SW_EVENT}, {"data", "010000000200000022000000"}},
         "ERROR",
         false,
         refusal_warning("QEMU request with tag 6 carries 12 data bytes where 14 are needed: ignored"),
         ""},
        {"start offset", {{"op", "start_offset"}, {"ns", 5000}}, "OK", false, "", ""},
        {"start offset of 4 bytes",
         {{"op", "request"}, {"tag", TLMU_APPLICATION_START_OFFSET}, {"data", "10270000"}},
         "ERROR",
         false,
         refusal_warning("QEMU request with tag 8 carries 4 data bytes where 8 are needed: ignored"),
         ""},
        {"bus access", read_step(0x100, 4), "OK", true, "", ""},
        {"sync after a bus access", sync_20, "OK", false, "", ""},
        {"sync of 4 bytes after a bus access",
         {{"op", "request"}, {"tag", TLMU_SYNC}, {"data", "14000000"}},
         "ERROR",
         false,
         refusal_warning("QEMU request with tag 2 carries 4 data bytes where 8 are needed: ignored"),
         ""},
        {"interrupt mask from the peer",
         {{"op", "request"}, {"tag", TLMU_IRQ}, {"data", "01000000"}},
         "ERROR",
         false,
         "",
         "unimplemented!\n"},
    };
    peer_process peer(dir, script_of(rows, {{{"op", "wait"}, {"tag", TLMU_TIMESTAMP}, {"more", 2}}}));
    test_support::PrintCapture capture;
    testing::internal::CaptureStdout();
    std::vector<test_support::SlaveAccess> accesses;
    {
        monitor_engine engine("monitor_engine");
        apu_platform platform(peer.port());
        platform.apu->attach(&engine);
        sc_core::sc_start();
        EXPECT_EQ(sc_core::sc_time_stamp(), sc_time(30, SC_NS));
        accesses = platform.slave.accesses();
    }
    const std::string out = testing::internal::GetCapturedStdout();
    const auto& r = peer.wait();
    EXPECT_TRUE(r.exited && r.exit_status == 0) << processor_peer::describe(r);
    const std::vector<json> log = peer.log();
    expect_rows(rows, log, accesses, capture.text(),
                out.substr(0, out.rfind("\nInfo: /OSCI/SystemC: Simulation stopped by user.\n")));

    EXPECT_TRUE(dir.exists("debug_ready"));
    const auto events = test_support::calls_of(test_support::read_plugin_log(plugin_log), "exec_sw_event");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].number("processor"), 1u);
    EXPECT_EQ(events[0].number("core"), 2u);
    EXPECT_EQ(events[0].number("number"), 33u);
    const auto last = timestamps_between_steps(log, static_cast<int>(rows.size()), 1000);
    ASSERT_FALSE(last.empty());
    EXPECT_EQ(last.back(), 5030u);
}

// The published time is the kernel's time in whole nanoseconds, exactly, up to the largest time the kernel
// holds (2^64 - 1 ps): the timestamps after each sync carry the sum of the syncs so far. A sync past that
// time is refused and leaves the time where it was.
TEST(Apu, PublishedTimeIsExact) {
    struct time_row {
        const char* what;
        int64_t sync_ns;
        const char* status;
        uint64_t published_ns;  // the timestamps' value once the sync is answered
        std::string report;
    };
    const time_row rows[] = {
        {"a time floating point seconds get wrong", 712081528849, "OK", 712081528849, ""},
        {"beyond 2^56 ps", 99287918471152, "OK", 100000000000001, ""},
        {"the largest whole nanosecond the kernel holds", 18346744073709550, "OK", 18446744073709551, ""},
        {"one nanosecond more", 1, "ERROR", 18446744073709551,
         refusal_warning("QEMU sync of 1 ns goes past the largest simulated time: ignored")},
    };
    json steps = json::array();
    for (const time_row& row : rows) {
        steps.push_back({{"op", "sync"}, {"ns", row.sync_ns}});
        steps.push_back({{"op", "wait"}, {"tag", TLMU_TIMESTAMP}, {"more", 2}});
    }
    steps.push_back({{"op", "close"}});
    TempDir dir;
    peer_process peer(dir, steps.dump());
    test_support::PrintCapture capture;
    {
        apu_platform platform(peer.port());
        sc_core::sc_start();
        EXPECT_EQ(sc_core::sc_time_stamp().value(), 18446744073709551000ull);
    }
    const auto& r = peer.wait();
    EXPECT_TRUE(r.exited && r.exit_status == 0) << processor_peer::describe(r);
    const std::vector<json> log = peer.log();
    std::string reports;
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
        const time_row& row = rows[i];
        SCOPED_TRACE(row.what);
        const int sync_step = static_cast<int>(2 * i);
        EXPECT_EQ(answer_to_step(log, sync_step).value("status", ""), row.status);
        // A timestamp may have been on its way while the sync was answered; the last one of the wait is new.
        const auto after = timestamps_between_steps(log, sync_step + 1, sync_step + 2);
        ASSERT_FALSE(after.empty());
        EXPECT_EQ(after.back(), row.published_ns);
        reports += row.report;
    }
    EXPECT_EQ(capture.text(), reports);
}

// Software start and stop events reach the monitoring plug-in with the peer's processor, core and number,
// the event kind mapped (5 -> 4, 6 -> 5, others -> 1), start and stop times in picoseconds; an event still
// open is handed over at the end of the run.
TEST(Apu, SoftwareEventsReachThePlugin) {
    TempDir dir;
    const std::string plugin_log = dir.file("plugin.log");
    test_support::ConfigIndex index;
    add_recording_monitoring(dir, index, plugin_log);
    index.install();

    peer_process peer(dir, R"([
        {"op": "sw_event", "processor": 0, "core": 1, "number": 12, "kind": 5, "sequence": 0},
        {"op": "sw_event", "processor": 2, "core": 0, "number": 4, "kind": 6, "sequence": 0},
        {"op": "sync", "ns": 100},
        {"op": "sw_event", "processor": 0, "core": 1, "number": 12, "kind": 5, "sequence": 1},
        {"op": "sw_event", "processor": 2, "core": 0, "number": 4, "kind": 6, "sequence": 9},
        {"op": "sw_event", "processor": 1, "core": 0, "number": 3, "kind": 7, "sequence": 0},
        {"op": "sync", "ns": 50},
        {"op": "close"}])");
    {
        monitor_engine engine("monitor_engine");
        apu_platform platform(peer.port());
        platform.apu->attach(&engine);
        sc_core::sc_start();
        EXPECT_EQ(sc_core::sc_time_stamp(), sc_time(150, SC_NS));
    }
    const auto& r = peer.wait();
    EXPECT_TRUE(r.exited && r.exit_status == 0) << processor_peer::describe(r);

    const auto events = test_support::calls_of(test_support::read_plugin_log(plugin_log), "exec_sw_event");
    struct Expected {
        uint64_t processor, core, number, type, start_time, end_time;
    };
    const Expected expected[] = {
        {0, 1, 12, 4, 0, 100000}, {2, 0, 4, 5, 0, 100000}, {1, 0, 3, 1, 100000, 150000}};
    ASSERT_EQ(events.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(events[i].line);
        EXPECT_EQ(events[i].number("processor"), expected[i].processor);
        EXPECT_EQ(events[i].number("core"), expected[i].core);
        EXPECT_EQ(events[i].number("number"), expected[i].number);
        EXPECT_EQ(events[i].number("type"), expected[i].type);
        EXPECT_EQ(events[i].number("start_time"), expected[i].start_time);
        EXPECT_EQ(events[i].number("end_time"), expected[i].end_time);
    }
}

// Timestamps flow every 50 ms from the start, also while nothing happens (the time then stays 0), and carry
// the simulated nanoseconds plus the latest start offset.
TEST(Apu, TimestampsCarryTheStartOffset) {
    TempDir dir;
    peer_process peer(dir, R"([
        {"op": "wait", "tag": 7, "count": 3},
        {"op": "start_offset", "ns": 5000, "expect": {"data": "8813000000000000", "tag": 8}},
        {"op": "sync", "ns": 2000},
        {"op": "wait", "tag": 7, "more": 2},
        {"op": "start_offset", "ns": 1000000},
        {"op": "wait", "tag": 7, "more": 2},
        {"op": "close"}])");
    {
        apu_platform platform(peer.port());
        sc_core::sc_start();
        EXPECT_EQ(sc_core::sc_time_stamp(), sc_time(2000, SC_NS));
    }
    const auto& r = peer.wait();
    EXPECT_TRUE(r.exited && r.exit_status == 0) << processor_peer::describe(r);

    const std::vector<json> log = peer.log();
    const auto before = timestamps_between_steps(log, -1, 1);
    ASSERT_GE(before.size(), 3u);
    for (uint64_t t : before) EXPECT_EQ(t, 0u);
    // A timestamp may have been on its way while the sync was answered; the last one of each wait is new.
    const auto after_sync = timestamps_between_steps(log, 3, 4);
    ASSERT_GE(after_sync.size(), 2u);
    EXPECT_EQ(after_sync.back(), 7000u);
    for (uint64_t t : after_sync) EXPECT_TRUE(t == 5000 || t == 7000) << t;
    const auto after_offset = timestamps_between_steps(log, 5, 6);
    ASSERT_GE(after_offset.size(), 2u);
    EXPECT_EQ(after_offset.back(), 1002000u);
    for (uint64_t t : after_offset) EXPECT_TRUE(t == 7000 || t == 1002000) << t;
    for (const json& ts : messages(log, "in", "request", TLMU_TIMESTAMP)) {
        EXPECT_EQ(ts.value("command", ""), "READ");
        EXPECT_EQ(ts.value("address", -1), 0);
        EXPECT_EQ(ts.value("byte_enable", "?"), "");
    }
}

// A run that ends inside the simulator: the peer has the start request first and the end request last,
// answers it, and then the connection closes. The peer's open sync, cut short by the end of the run, is
// answered ERROR before the end request. Destroying the APU after the run returns at once and leaves no
// thread behind.
TEST(Apu, StartAndEndOfSimulationInOrder) {
    std::thread([] {}).join();  // a sanitizer's runtime starts its own thread with the first one
    // Counted before the peer's runner thread exists: it ends with the peer, once the link has closed.
    const int threads_before = test_support::thread_count();
    TempDir dir;
    peer_process peer(dir, R"([
        {"op": "sync", "ns": 1000, "expect": {"status": "ERROR", "data": "e803000000000000", "tag": 2}},
        {"op": "wait", "tag": 5}])");
    {
        timed_action stop("stop", sc_time(500, SC_NS), [] { sc_core::sc_stop(); });
        apu_platform platform(peer.port());
        EXPECT_GT(test_support::thread_count(), threads_before);
        sc_core::sc_start();
        EXPECT_EQ(sc_core::sc_time_stamp(), sc_time(500, SC_NS));
        const auto start = clock_type::now();
        platform.apu.reset();
        EXPECT_LT(seconds_since(start), kPromptSeconds);
    }
    const auto& r = peer.wait();
    EXPECT_TRUE(test_support::thread_count_returns_to(threads_before)) << test_support::thread_count();
    EXPECT_TRUE(r.exited && r.exit_status == 0) << processor_peer::describe(r);

    const std::vector<json> log = peer.log();
    EXPECT_EQ(messages(log, "in", "request", TLMU_START_OF_SIMULATION).size(), 1u);
    ASSERT_EQ(messages(log, "in", "request", TLMU_END_OF_SIMULATION).size(), 1u);
    const int start_at = first_index(log, "in", "request", TLMU_START_OF_SIMULATION);
    const int end_at = first_index(log, "in", "request", TLMU_END_OF_SIMULATION);
    EXPECT_LT(start_at, end_at);
    for (const auto& e : messages(log, "in", "request", TLMU_START_OF_SIMULATION)) {
        EXPECT_EQ(e.value("data", ""), "00000000");
    }
    EXPECT_EQ(messages(log, "in", "request", TLMU_END_OF_SIMULATION)[0].value("data", ""), "00000000");
    // Nothing but the close after the end request and its answer.
    for (size_t i = end_at + 1; i < log.size(); ++i) {
        const json& e = log[i];
        if (e.value("dir", "") == "in") ADD_FAILURE() << "after the end request: " << e.dump();
    }
    EXPECT_GT(last_index(log, "out", "response", TLMU_END_OF_SIMULATION), end_at);
    bool closed_by_simulator = false;
    for (const json& e : log)
        closed_by_simulator |= e.value("event", "") == "closed" && e.value("by", "") == "simulator";
    EXPECT_TRUE(closed_by_simulator);
    const int answer_at = first_index(log, "in", "response", TLMU_SYNC);
    EXPECT_GE(answer_at, 0);
    EXPECT_LT(answer_at, end_at);
}

// A timestamp answered only after 12 s is waited for, with one report at 10 s, and taken as its own answer:
// the exchanges after it are answered at once and carry the right time. The peer's own requests are served
// meanwhile.
TEST(Apu, LateAnswerIsWaitedFor) {
    TempDir dir;
    peer_process peer(dir, R"([
        {"op": "wait", "tag": 4, "timeout": 20},
        {"op": "sync", "ns": 1000},
        {"op": "read", "address": "0x100", "length": 4, "expect": {"status": "OK", "tag": 0}},
        {"op": "wait", "tag": 7, "more": 2, "timeout": 20},
        {"op": "close"}])",
                      {"--faults", R"({"delay": 12, "tags": [7], "delay_count": 1})"});
    testing::internal::CaptureStdout();
    {
        apu_platform platform(peer.port());
        sc_core::sc_start();
        EXPECT_EQ(sc_core::sc_time_stamp(), sc_time(1000, SC_NS));
    }
    const std::string out = testing::internal::GetCapturedStdout();
    const auto& r = peer.wait();
    EXPECT_TRUE(r.exited && r.exit_status == 0) << processor_peer::describe(r);
    // One report, after about 10 s of waiting; the answer matched its request (no protocol error).
    std::smatch report;
    ASSERT_TRUE(std::regex_search(
        out, report,
        std::regex(
            "(^|\n)WARNING: QEMU has not answered the request with tag 7 for ([0-9.]+) s; the simulator "
            "waits for the answer as long as the link is open\\. To end the run, create a file named "
            "\"sc_stop\" in the simulator's working directory\\.\n")))
        << out;
    EXPECT_EQ(out.find("WARNING"), out.rfind("WARNING")) << out;
    EXPECT_EQ(out.find("QEMU sent a response"), std::string::npos) << out;
    EXPECT_GE(std::stod(report[2]), 10.0);
    EXPECT_LT(std::stod(report[2]), 12.0);

    const std::vector<json> log = peer.log();
    const std::vector<json> timestamps = messages(log, "in", "request", TLMU_TIMESTAMP);
    const std::vector<json> answers = messages(log, "out", "response", TLMU_TIMESTAMP);
    ASSERT_GE(timestamps.size(), 3u);
    ASSERT_GE(answers.size(), timestamps.size() - 1);
    // The late answer, then every later one at once.
    EXPECT_GE(answers[0].value("t", 0.0) - timestamps[0].value("t", 0.0), 12.0);
    for (size_t i = 1; i < answers.size(); ++i) {
        EXPECT_LT(answers[i].value("t", 0.0) - timestamps[i].value("t", 0.0), kPromptSeconds) << i;
    }
    const std::vector<uint64_t> after_sync = timestamps_between_steps(log, 3, 4);
    EXPECT_GE(after_sync.size(), 2u);
    for (uint64_t t : after_sync) EXPECT_EQ(t, 1000u);
}

// The peer closing the link while the SystemC thread waits for its next request ends the run, promptly.
TEST(Apu, LinkClosingStopsTheRun) {
    TempDir dir;
    peer_process peer(dir, R"([{"op": "wait", "tag": 4}, {"op": "close"}])");
    testing::internal::CaptureStdout();
    {
        apu_platform platform(peer.port());
        const auto start = clock_type::now();
        sc_core::sc_start();
        EXPECT_LT(seconds_since(start), kPromptSeconds);
        EXPECT_EQ(sc_core::sc_time_stamp(), sc_core::SC_ZERO_TIME);
        EXPECT_TRUE(global_stop_requested());
    }
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(contains(out, kErrorStop)) << out;
    const auto& r = peer.wait();
    EXPECT_TRUE(r.exited && r.exit_status == 0) << processor_peer::describe(r);
    EXPECT_TRUE(messages(peer.log(), "in", "request", TLMU_END_OF_SIMULATION).empty());
}

namespace {

struct failing_access {
    const char* name;
    bool bind_master;  // false: the terminator answers
    tlm::tlm_response_status slave_status;
};

// Names the case in test listings.
void PrintTo(const failing_access& c, std::ostream* os) { *os << c.name; }

class ApuFailedBusAccess : public testing::TestWithParam<failing_access> {};

}  // namespace

// A bus access answered with an error ends the run at once with its message; the access is answered ERROR,
// then the end of the simulation goes to the peer. Unbound, "axi_master" is terminated (with a verbose note)
// and fails the same way.
TEST_P(ApuFailedBusAccess, StopsTheRun) {
    const failing_access& c = GetParam();
    TempDir dir;
    peer_process peer(dir, R"([
        {"op": "read", "address": "0x40", "length": 4, "expect": {"status": "ERROR", "tag": 0}},
        {"op": "wait", "tag": 5}])");
    test_support::PrintCapture capture;
    testing::internal::CaptureStdout();
    {
        apu_platform platform(peer.port(), c.bind_master, true);
        platform.slave.status = c.slave_status;
        platform.slave.added_delay = sc_time(40, SC_NS);
        sc_core::sc_start();
        EXPECT_EQ(sc_core::sc_time_stamp(), sc_core::SC_ZERO_TIME);
    }
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(contains(out, kErrorStop)) << out;
    const auto& r = peer.wait();
    EXPECT_TRUE(r.exited && r.exit_status == 0) << processor_peer::describe(r);
    EXPECT_EQ(messages(peer.log(), "in", "request", TLMU_END_OF_SIMULATION).size(), 1u);
    const std::string text = capture.text();
    const std::string note =
        "zynq_ultrascale_apu0.axi_master will be connected with a termination connector\n";
    EXPECT_EQ(contains(text, note), !c.bind_master) << text;
    EXPECT_EQ(contains(text, "terminator access\n"), !c.bind_master) << text;
}

INSTANTIATE_TEST_SUITE_P(Apu, ApuFailedBusAccess,
                         testing::Values(failing_access{"terminated", false, tlm::TLM_OK_RESPONSE},
                                         failing_access{"address_error", true,
                                                        tlm::TLM_ADDRESS_ERROR_RESPONSE},
                                         failing_access{"incomplete", true, tlm::TLM_INCOMPLETE_RESPONSE}),
                         [](const testing::TestParamInfo<failing_access>& info) { return info.param.name; });

// Tags the peer has no business sending go to the manager's default callback: "unimplemented!" and an
// answer at once, even before the simulation has started. A request the SystemC thread serves is answered
// only after the start.
TEST(Apu, SimulatorOnlyTagsAnsweredWithoutTheThread) {
    TempDir dir;
    peer_process peer(dir, R"([
        {"op": "request", "tag": 1, "data": "0a0b0c0d", "expect": {"status": "ERROR", "data": "0a0b0c0d", "tag": 1}},
        {"op": "request", "tag": 7, "data": "0100000000000000", "expect": {"tag": 7}},
        {"op": "sync", "ns": 10, "expect": {"tag": 2}},
        {"op": "close"}])");
    testing::internal::CaptureStdout();
    {
        apu_platform platform(peer.port());
        EXPECT_TRUE(peer.wait_for(
            [](const json& e) { return processor_peer::is_message(e, "in", "response", TLMU_TIMESTAMP); },
            std::chrono::seconds(10)))
            << "tag 7 was not answered before the start";
        sc_core::sc_start();
    }
    const std::string out = testing::internal::GetCapturedStdout();
    const auto& r = peer.wait();
    EXPECT_TRUE(r.exited && r.exit_status == 0) << processor_peer::describe(r);
    EXPECT_EQ(out, "unimplemented!\nunimplemented!\n\nInfo: /OSCI/SystemC: Simulation stopped by user.\n");
    const std::vector<json> log = peer.log();
    const int start_at = first_index(log, "in", "request", TLMU_START_OF_SIMULATION);
    ASSERT_GE(start_at, 0);
    EXPECT_GT(first_index(log, "in", "response", TLMU_SYNC), start_at);
}

// A request that comes before the start is answered only after the start request, also when the run ends as
// soon as it starts (a stop made while the platform is built, as a component without its configuration
// entry makes it): it is then answered ERROR, unserved, and no simulated time passes.
TEST(Apu, RequestBeforeAStopAtTheStartIsAnsweredAfterTheStart) {
    TempDir dir;
    peer_process peer(dir, R"([{"op": "sync", "ns": 10, "expect": {"status": "ERROR", "tag": 2}},
                               {"op": "wait", "tag": 5}])");
    testing::internal::CaptureStdout();
    {
        apu_platform platform(peer.port());
        EXPECT_TRUE(peer.wait_for(
            [](const json& e) { return processor_peer::is_message(e, "out", "request", TLMU_SYNC); },
            std::chrono::seconds(10)))
            << "the sync was not sent before the start";
        stop_run(stop_cause::failure);
        // The stop lets the request go at once; its answer must still wait for the start.
        EXPECT_FALSE(peer.wait_for(
            [](const json& e) { return processor_peer::is_message(e, "in", "response", TLMU_SYNC); },
            std::chrono::milliseconds(300)))
            << "answered before the start";
        sc_core::sc_start();
        EXPECT_EQ(sc_core::sc_time_stamp(), sc_core::SC_ZERO_TIME);
    }
    testing::internal::GetCapturedStdout();
    const auto& r = peer.wait();
    EXPECT_TRUE(r.exited && r.exit_status == 0) << processor_peer::describe(r);
    const std::vector<json> log = peer.log();
    const int start_at = first_index(log, "in", "request", TLMU_START_OF_SIMULATION);
    ASSERT_GE(start_at, 0);
    EXPECT_GT(first_index(log, "in", "response", TLMU_SYNC), start_at);
}

// The peer's wait-for-connection request creates the processor's debug-ready file empty (an old one is
// truncated).
TEST(Apu, WaitForConnectionCreatesTheDebugReadyFile) {
    TempDir dir;
    dir.write("debug_ready", "stale");
    test_support::ConfigIndex index;
    add_debug_record(dir, index, dir.file("debug_ready"));
    index.install();
    peer_process peer(dir, R"([
        {"op": "wait", "tag": 4},
        {"op": "wait_for_connection", "expect": {"tag": 3}},
        {"op": "close"}])");
    {
        apu_platform platform(peer.port());
        EXPECT_EQ(dir.read("debug_ready"), "stale");
        sc_core::sc_start();
    }
    const auto& r = peer.wait();
    EXPECT_TRUE(r.exited && r.exit_status == 0) << processor_peer::describe(r);
    ASSERT_TRUE(dir.exists("debug_ready"));
    EXPECT_EQ(dir.read("debug_ready"), "");
}

// The global stop requested while the SystemC thread executes a sync ends the run when that sync is over,
// not before; the sync is answered as done, before the end request.
TEST(Apu, GlobalStopDuringSyncEndsAfterIt) {
    TempDir dir;
    peer_process peer(dir, R"([
        {"op": "sync", "ns": 1000, "expect": {"data": "e803000000000000", "tag": 2}},
        {"op": "wait", "tag": 5}])");
    {
        timed_action stop("stop", sc_time(100, SC_NS), [] { notify_global_stop(); });
        apu_platform platform(peer.port());
        sc_core::sc_start();
        EXPECT_EQ(sc_core::sc_time_stamp(), sc_time(1000, SC_NS));
    }
    const auto& r = peer.wait();
    EXPECT_TRUE(r.exited && r.exit_status == 0) << processor_peer::describe(r);
    const std::vector<json> log = peer.log();
    EXPECT_EQ(messages(log, "in", "request", TLMU_END_OF_SIMULATION).size(), 1u);
    const int answer_at = first_index(log, "in", "response", TLMU_SYNC);
    EXPECT_GE(answer_at, 0);
    EXPECT_LT(answer_at, first_index(log, "in", "request", TLMU_END_OF_SIMULATION));
}

// A stop requested before the APU exists is not lost: the run ends at its start, with the start and end
// requests.
TEST(Apu, GlobalStopBeforeTheWatcherWaits) {
    notify_global_stop();
    TempDir dir;
    peer_process peer(dir, R"([{"op": "wait", "tag": 5}])");
    {
        apu_platform platform(peer.port());
        sc_core::sc_start();
        EXPECT_EQ(sc_core::sc_time_stamp(), sc_core::SC_ZERO_TIME);
    }
    const auto& r = peer.wait();
    EXPECT_TRUE(r.exited && r.exit_status == 0) << processor_peer::describe(r);
    const std::vector<json> log = peer.log();
    const int start_at = first_index(log, "in", "request", TLMU_START_OF_SIMULATION);
    ASSERT_GE(start_at, 0);
    EXPECT_LT(start_at, first_index(log, "in", "request", TLMU_END_OF_SIMULATION));
}

namespace {

struct destruction_case {
    const char* name;
    std::vector<std::string> peer_args;
    unsigned wait_for_tag;  // the peer has seen a request with this tag before the APU goes
};

// Names the case in test listings.
void PrintTo(const destruction_case& c, std::ostream* os) { *os << c.name; }

class ApuDestruction : public testing::TestWithParam<destruction_case> {};

}  // namespace

// An APU built and destroyed without a run joins every thread it started, promptly, also while a timestamp
// exchange waits for a peer that never answers; the peer sees the link close.
TEST_P(ApuDestruction, JoinsEveryThreadPromptly) {
    const destruction_case& c = GetParam();
    std::thread([] {}).join();  // a sanitizer's runtime starts its own thread with the first one
    // Counted before the peer's runner thread exists: it ends with the peer, once the link has closed.
    const int threads_before = test_support::thread_count();
    TempDir dir;
    peer_process peer(dir, "[]", c.peer_args);
    {
        apu_platform platform(peer.port());
        ASSERT_TRUE(peer.wait_for(
            [&](const json& e) {
                return processor_peer::is_message(e, "in", "request", static_cast<int>(c.wait_for_tag));
            },
            std::chrono::seconds(10)));
        const auto start = clock_type::now();
        platform.apu.reset();
        EXPECT_LT(seconds_since(start), kPromptSeconds);
    }
    const auto& r = peer.wait();
    EXPECT_TRUE(test_support::thread_count_returns_to(threads_before)) << test_support::thread_count();
    EXPECT_TRUE(r.exited && r.exit_status == 0) << processor_peer::describe(r);
}

INSTANTIATE_TEST_SUITE_P(Apu, ApuDestruction,
                         testing::Values(destruction_case{"answering_peer", {}, TLMU_TIMESTAMP},
                                         destruction_case{"silent_peer", {"--never-answer"}, TLMU_TIMESTAMP}),
                         [](const testing::TestParamInfo<destruction_case>& info) {
                             return info.param.name;
                         });

// In server mode the APU listens and its constructor waits until the peer has connected.
TEST(Apu, ServerModeWaitsForThePeer) {
    const std::string port = test_support::unused_loopback_service();
    TempDir dir;
    peer_process peer(dir, R"([
        {"op": "read", "address": "0x200", "length": 4, "expect": {"status": "OK", "data": "efbeadde"}},
        {"op": "close"}])",
                      {}, port);
    testing::internal::CaptureStdout();
    {
        apu_platform platform(port, true, false, true);
        platform.slave.poke32(0x200, 0xDEADBEEF);
        sc_core::sc_start();
        EXPECT_EQ(platform.slave.accesses().size(), 1u);
    }
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(contains(out, "INFO: HW simulation connected to QEMU (127.0.0.1:" + port + ")\n")) << out;
    const auto& r = peer.wait();
    EXPECT_TRUE(r.exited && r.exit_status == 0) << processor_peer::describe(r);
}
