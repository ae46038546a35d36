// AXI4 interconnect: the latency model, routing by address through nested maps, misses, debug transactions,
// the slave ports' terminators, and the monitoring of every transaction by each interconnect it crosses.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <systemc>
#include <tlm>
#include <vector>

#include "cpp/axi4_interconnect.h"
#include "cpp/axi4_interconnect_behaviour.h"
#include "cpp/axi4_interconnect_services.h"
#include "cpp/generic_interconnect.h"
#include "cpp/generic_interconnect_address.h"
#include "cpp/monitor_engine.h"
#include "cpp/ombrixlib_global.h"
#include "tests/support/config_index.h"
#include "tests/support/plugin_log.h"
#include "tests/support/print_capture.h"
#include "tests/support/recording_slave.h"
#include "tests/support/registry_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_bench.h"
#include "tests/support/test_bus_master.h"
#include "tests/support/text.h"

namespace {

using sc_core::SC_NS;
using sc_core::SC_PS;
using sc_core::sc_time;
using test_support::BusAccess;
using test_support::BusResult;
using connection = ombrixlib_global::bus_connection;

constexpr uint32_t kUnknown = 0xFFFFFFFFu;
constexpr uint32_t kProcessor = 10;  // source id of the processor's accesses
const sc_time kCycle(10, SC_NS);

// The logic side, as the platform lays it out (ids from the registry fixture: 40, 41 and 42 devices, 46 a
// register file, 44 and 47 modules). Port 5 is left unbound.
const connection logic_rows[] = {
    {0, {40, 0xA4000000u, 0xA4000FFFu}, nullptr}, {1, {46, 0xA4001000u, 0xA4001FFFu}, nullptr},
    {2, {41, 0xA4002000u, 0xA4002FFFu}, nullptr}, {3, {44, 0xA4003000u, 0xA4003FFFu}, nullptr},
    {3, {42, 0xA4003000u, 0xA40030FFu}, nullptr},  // shadowed by the entry before
    {5, {47, 0xA4005000u, 0xA4005FFFu}, nullptr},
};
const ombrixlib_global::bus_container logic_map = {6, logic_rows};

// The processing side: memory, and the window that leads to the logic side.
const connection processing_rows[] = {
    {0, {43, 0x00000000u, 0x3FFFFFFFu}, nullptr},
    {1, {kUnknown, 0xA4000000u, 0xAFFFFFFFu}, &logic_map},
};
const ombrixlib_global::bus_container processing_map = {2, processing_rows};

const connection lone_rows[] = {{0, {40, 0x0u, 0xFFFFu}, nullptr}};
const ombrixlib_global::bus_container lone_map = {1, lone_rows};

std::string monitoring_record(const std::string& log) {
    return test_support::monitoring_record(OMBRIX_RECORDING_PLUGIN,
                                           test_support::recording_plugin_argument(log));
}

// Installs the monitoring records of the interconnects (no processor FIFO adapter behind any) and, when
// `plugin_log` is given, a monitoring engine with the recording plug-in.
void install_configuration(const test_support::TempDir& dir, const std::vector<std::string>& interconnects,
                           const std::string& plugin_log = "") {
    test_support::ConfigIndex index;
    dir.write("no_adapters.json", R"({"adapter_names": []})");
    for (const std::string& name : interconnects) {
        index.add("interconnect_monitoring", name + "_monitoring_info", dir.file("no_adapters.json"),
                  test_support::schema_path("MonitoringInterconnect.avsc"));
    }
    if (!plugin_log.empty()) {
        dir.write("monitoring.json", monitoring_record(plugin_log));
        index.add("monitoring_engines", "MonitoringEngine", dir.file("monitoring.json"),
                  test_support::schema_path("MonitoringEngineInfo.avsc"));
    }
    index.install();
}

}  // namespace

// Latencies of one transaction: bursts of 256 beats for arbitration and acknowledge, beats for the transfer;
// each product rounded to the time resolution.
TEST(Axi4Interconnect, LatencyTable) {
    struct Case {
        unsigned int length;
        unsigned int width;
        latency_t cycles;
        sc_time period;
        sc_time arbitration;
        sc_time transfer;
        sc_time ack;
    };
    const sc_time third(1.0 / 3, SC_NS);  // 333 ps at the kernel's resolution
    const Case cases[] = {
        {4, 4, {1, 1, 1}, kCycle, sc_time(10, SC_NS), sc_time(10, SC_NS), sc_time(10, SC_NS)},
        {2048, 4, {1, 1, 1}, kCycle, sc_time(20, SC_NS), sc_time(5120, SC_NS), sc_time(20, SC_NS)},
        {0, 4, {1, 1, 1}, kCycle, sc_core::SC_ZERO_TIME, sc_core::SC_ZERO_TIME, sc_core::SC_ZERO_TIME},
        {5, 4, {1, 1, 1}, kCycle, sc_time(10, SC_NS), sc_time(20, SC_NS), sc_time(10, SC_NS)},
        {1024, 4, {1, 1, 1}, kCycle, sc_time(10, SC_NS), sc_time(2560, SC_NS), sc_time(10, SC_NS)},
        {1025, 4, {1, 1, 1}, kCycle, sc_time(20, SC_NS), sc_time(2570, SC_NS), sc_time(20, SC_NS)},
        {76800, 8, {2, 1, 3}, kCycle, sc_time(760, SC_NS), sc_time(96000, SC_NS), sc_time(1140, SC_NS)},
        {8, 4, {3, 3, 0}, third, sc_time(999, SC_PS), sc_time(1998, SC_PS), sc_core::SC_ZERO_TIME},
        // A bus word so wide that width x 256 would not fit in 32 bits.
        {4, 0x01000000u, {1, 1, 1}, kCycle, sc_time(10, SC_NS), sc_time(10, SC_NS), sc_time(10, SC_NS)},
    };
    for (const Case& c : cases) {
        axi4_interconnect_behaviour behaviour(c.period, c.width, c.cycles);
        EXPECT_EQ(behaviour.get_arbitration_latency(c.length), c.arbitration) << c.length << "/" << c.width;
        EXPECT_EQ(behaviour.get_transfer_latency(c.length), c.transfer) << c.length << "/" << c.width;
        EXPECT_EQ(behaviour.get_ack_latency(c.length), c.ack) << c.length << "/" << c.width;
    }
}

TEST(Axi4Interconnect, AddressDecoder) {
    struct Case {
        const ombrixlib_global::bus_container* map;
        uint32_t address;
        uint32_t index;
        uint32_t id;
    };
    const Case cases[] = {
        {&processing_map, 0x00000000u, 0, 43},
        {&processing_map, 0x3FFFFFFFu, 0, 43},  // the high bound is inside
        {&processing_map, 0xA4002004u, 1, 41},  // the decoder stops at its own map; the id comes from below
        {&processing_map, 0xA4004000u, 1, kUnknown},  // no window below
        {&processing_map, 0x40000000u, kUnknown, kUnknown},
        {&logic_map, 0xA4003010u, 3, 44},  // overlapping entries: the first wins
        {&logic_map, 0xA4005000u, 5, 47},
        {&fixture_empty_map, 0x0u, kUnknown, kUnknown},
    };
    for (const Case& c : cases) {
        generic_interconnect_address decoder(c.map);
        EXPECT_EQ(decoder.get_slave_index(c.address), c.index) << std::hex << c.address;
        EXPECT_EQ(decoder.get_id(c.address), c.id) << std::hex << c.address;
    }
    EXPECT_EQ(generic_interconnect_address(&logic_map).get_number_of_slave(), 5u);
    EXPECT_EQ(generic_interconnect_address(&fixture_empty_map).get_number_of_slave(), 0u);
    EXPECT_EQ(generic_interconnect_address(nullptr).get_number_of_slave(), 0u);
}

namespace {

// The two interconnects of the platform, with recording slaves on the used ports and the processor on the
// processing side's first master export; a second master sits directly on the logic side, and a third
// interconnect is never attached.
class interconnect_bench : public test_support::TestBench {
public:
    monitor_engine engine;
    axi4_interconnect processing;
    axi4_interconnect logic;
    axi4_interconnect lone;
    test_support::TestBusMaster processor;
    test_support::TestBusMaster logic_master;
    test_support::TestBusMaster lone_master;
    test_support::RecordingSlave memory;
    test_support::RecordingSlave slaves[4];
    test_support::RecordingSlave lone_slave;

    explicit interconnect_bench(const sc_core::sc_module_name& name)
        : TestBench(name),
          engine("monitor_engine"),
          processing("zynq_ultrascale_interconnect0", 11, 10.0, SC_NS, 4, 1, 1, 1, &processing_map, false),
          logic("axi4_interconnect0", 17, 10.0, SC_NS, 4, 1, 1, 1, &logic_map, false),
          lone("axi4_interconnect9", 18, 10.0, SC_NS, 4, 1, 1, 1, &lone_map, false),
          processor("processor"),
          logic_master("logic_master"),
          lone_master("lone_master") {
        processor.port(processing.master_exports[0]);
        logic_master.port(logic.master_exports[1]);
        lone_master.port(lone.master_exports[31]);
        processing.slave_ports[0](memory);
        processing.slave_ports[1](logic.master_exports[0]);
        for (unsigned int i = 0; i < 4; ++i) logic.slave_ports[i](slaves[i]);
        lone.slave_ports[0](lone_slave);
        logic.attach(&engine);
        processing.attach(&engine);
        add_test("monitored access through both", &interconnect_bench::test_monitored_access);
        add_test("timing", &interconnect_bench::test_timing);
        add_test("routing", &interconnect_bench::test_routing);
        add_test("misses", &interconnect_bench::test_misses);
        add_test("beyond 32 bits", &interconnect_bench::test_beyond_32_bits);
        add_test("debug transactions", &interconnect_bench::test_debug);
        add_test("unattached interconnect", &interconnect_bench::test_unattached);
    }

    BusResult access(test_support::TestBusMaster& master, tlm::tlm_command command, uint64_t address,
                     unsigned int length = 4, bool debug = false, sc_time delay = sc_core::SC_ZERO_TIME) {
        BusAccess a;
        a.command = command;
        a.address = address;
        a.length = length;
        a.data.assign(length, 0x5A);
        a.source_id = kProcessor;
        a.debug = debug;
        a.delay = delay;
        return master.transact(a);
    }
    void clear_slaves() {
        memory.clear();
        for (auto& s : slaves) s.clear();
    }

    // Logged by the plug-in and checked after the run (the first two records of the log).
    void test_monitored_access() {
        const BusResult r = access(processor, tlm::TLM_WRITE_COMMAND, 0xA4002000);
        EXPECT_EQ(r.status, tlm::TLM_OK_RESPONSE);
    }

    // Each interconnect adds arbitration and transfer before its slave and the acknowledge after it.
    void test_timing() {
        struct Case {
            const char* what;
            test_support::TestBusMaster* master;
            uint64_t address;
            unsigned int length;
            test_support::RecordingSlave* slave;
            sc_time at_slave;
            sc_time total;
        };
        const Case cases[] = {
            {"logic side only", &logic_master, 0xA4002000, 4, &slaves[2], sc_time(20, SC_NS),
             sc_time(30, SC_NS)},
            {"through both", &processor, 0xA4003000, 4, &slaves[3], sc_time(40, SC_NS), sc_time(60, SC_NS)},
            {"2048 bytes to memory", &processor, 0x1000, 2048, &memory, sc_time(5140, SC_NS),
             sc_time(5160, SC_NS)},
            {"zero length", &logic_master, 0xA4000000, 0, &slaves[0], sc_core::SC_ZERO_TIME,
             sc_core::SC_ZERO_TIME},
        };
        for (const Case& c : cases) {
            clear_slaves();
            const BusResult r = access(*c.master, tlm::TLM_READ_COMMAND, c.address, c.length);
            EXPECT_EQ(r.status, tlm::TLM_OK_RESPONSE) << c.what;
            ASSERT_EQ(c.slave->accesses().size(), 1u) << c.what;
            EXPECT_EQ(c.slave->accesses()[0].delay, c.at_slave) << c.what;
            EXPECT_EQ(r.delay, c.total) << c.what;
            // The interconnects annotate only: the access returns at once.
            EXPECT_EQ(c.slave->accesses()[0].time, r.start) << c.what;
        }
    }

    void test_routing() {
        struct Case {
            uint64_t address;
            test_support::RecordingSlave* slave;
        };
        const Case cases[] = {
            {0x00000000, &memory},    {0x3FFFFFFF, &memory},    {0xA4000000, &slaves[0]},
            {0xA4000FFF, &slaves[0]}, {0xA4001004, &slaves[1]}, {0xA4002FFC, &slaves[2]},
            {0xA4003010, &slaves[3]},
        };
        for (const Case& c : cases) {
            clear_slaves();
            const BusResult r = access(processor, tlm::TLM_WRITE_COMMAND, c.address);
            EXPECT_EQ(r.status, tlm::TLM_OK_RESPONSE) << std::hex << c.address;
            ASSERT_EQ(c.slave->accesses().size(), 1u) << std::hex << c.address;
            // The address reaches the slave unchanged: each slave subtracts its own base.
            EXPECT_EQ(c.slave->accesses()[0].address, c.address) << std::hex << c.address;
            EXPECT_EQ(c.slave->accesses()[0].source_id, kProcessor) << std::hex << c.address;
        }
    }

    void test_misses() {
        const std::string processing_miss =
            "\nOmbrixLib Error  : "
            "[zynq_ultrascale_interconnect0_services](cpp/generic_interconnect:50)\nCannot "
            "find slave for destination address 0X40000000\n\n";
        const std::string logic_miss =
            "\nOmbrixLib Error  : [axi4_interconnect0_services](cpp/generic_interconnect:50)\nCannot find "
            "slave "
            "for destination address 0XA4004000\n\n";
        const std::string terminator =
            "\nOmbrixLib Error  : [mm_if_terminator](cpp/systemc_terminators:223)\n"
            "terminator access\n\n";
        struct Case {
            const char* what;
            uint64_t address;
            tlm::tlm_response_status status;
            sc_time delay;
            std::string report;
        };
        const Case cases[] = {
            // Arbitration and transfer stay in the delay, no acknowledge.
            {"in no window", 0x40000000, tlm::TLM_ADDRESS_ERROR_RESPONSE, sc_time(20, SC_NS),
             processing_miss},
            // The logic side misses; the processing side still acknowledges what it forwarded.
            {"in no window of the logic side", 0xA4004000, tlm::TLM_ADDRESS_ERROR_RESPONSE,
             sc_time(50, SC_NS), logic_miss},
            {"mapped to an unbound port", 0xA4005000, tlm::TLM_GENERIC_ERROR_RESPONSE, sc_time(60, SC_NS),
             terminator},
        };
        for (const Case& c : cases) {
            test_support::PrintCapture capture;
            clear_slaves();
            const BusResult r = access(processor, tlm::TLM_WRITE_COMMAND, c.address);
            EXPECT_EQ(r.status, c.status) << c.what;
            EXPECT_EQ(r.delay, c.delay) << c.what;
            EXPECT_EQ(capture.text(), c.report) << c.what;
        }
    }

    // An access with a byte at or above 2^32 is refused before anything else, debug or not: no latency, no
    // monitoring (checked in the plug-in log after the run), no slave; its low 32 bits would route it.
    void test_beyond_32_bits() {
        const std::string header =
            test_support::error_header("zynq_ultrascale_interconnect0_services", "cpp/generic_interconnect",
                                       generic_interconnect::report_lines::beyond_32_bits);
        struct Case {
            const char* what;
            uint64_t address;
            unsigned int length;
            bool debug;
            std::string report;  // after the header
        };
        auto refusal = [](unsigned int length, const char* address) {
            return "Cannot route an access of " + std::to_string(length) + " bytes at destination address " +
                   address + ": it does not fit below address 0X100000000\n";
        };
        const Case cases[] = {
            {"register file above 4 GiB", 0x1A4001000, 4, false, refusal(4, "0X1A4001000")},
            {"memory above 4 GiB", 0x100001000, 2048, false, refusal(2048, "0X100001000")},
            {"across 4 GiB", 0xFFFFFFFC, 8, false, refusal(8, "0XFFFFFFFC")},
            {"empty, above 4 GiB", 0x100000000, 0, false, refusal(0, "0X100000000")},
            {"debug, above 4 GiB", 0x1A4002ABC, 4, true, refusal(4, "0X1A4002ABC")},
        };
        const sc_time incoming(3, SC_NS);
        for (const Case& c : cases) {
            test_support::PrintCapture capture;
            clear_slaves();
            const BusResult r =
                access(processor, tlm::TLM_WRITE_COMMAND, c.address, c.length, c.debug, incoming);
            EXPECT_EQ(r.status, tlm::TLM_ADDRESS_ERROR_RESPONSE) << c.what;
            EXPECT_EQ(r.delay, incoming) << c.what;
            EXPECT_TRUE(memory.accesses().empty()) << c.what;
            for (const auto& slave : slaves) EXPECT_TRUE(slave.accesses().empty()) << c.what;
            EXPECT_EQ(capture.text(), header + c.report + "\n") << c.what;
        }
    }

    // Untimed, unmonitored (checked in the plug-in log after the run), still routed; a miss is still
    // reported.
    void test_debug() {
        const sc_time incoming(7, SC_NS);
        clear_slaves();
        BusResult r = access(processor, tlm::TLM_READ_COMMAND, 0xA4002ABC, 4, true, incoming);
        EXPECT_EQ(r.status, tlm::TLM_OK_RESPONSE);
        EXPECT_EQ(r.delay, incoming);
        ASSERT_EQ(slaves[2].accesses().size(), 1u);
        EXPECT_EQ(slaves[2].accesses()[0].delay, incoming);
        EXPECT_TRUE(slaves[2].accesses()[0].debug);

        test_support::PrintCapture capture;
        r = access(processor, tlm::TLM_READ_COMMAND, 0x40000ABC, 4, true, incoming);
        EXPECT_EQ(r.status, tlm::TLM_ADDRESS_ERROR_RESPONSE);
        EXPECT_EQ(r.delay, incoming);
        EXPECT_EQ(
            capture.text(),
            "\nOmbrixLib Error  : [zynq_ultrascale_interconnect0_services](cpp/generic_interconnect:50)\n"
            "Cannot find slave for destination address 0X40000ABC\n\n");
    }

    // Never attached: nothing is reported, routing and timing are the same.
    void test_unattached() {
        const BusResult r = access(lone_master, tlm::TLM_WRITE_COMMAND, 0x10);
        EXPECT_EQ(r.status, tlm::TLM_OK_RESPONSE);
        EXPECT_EQ(r.delay, sc_time(30, SC_NS));
        EXPECT_EQ(lone_slave.accesses().size(), 1u);
    }
};

}  // namespace

// One processor write through both interconnects gives two records: the logic side's first (its end comes
// first), then the processing side's, each with its own id and phase times; both name the final target.
TEST(Axi4Interconnect, Bench) {
    test_support::TempDir dir;
    const std::string log = dir.file("plugin.log");
    install_configuration(dir, {"zynq_ultrascale_interconnect0", "axi4_interconnect0", "axi4_interconnect9"},
                          log);
    {
        interconnect_bench bench("bench");
        bench.run();
    }
    const auto records = test_support::calls_of(test_support::read_plugin_log(log), "exec_bus_transaction");
    ASSERT_GE(records.size(), 2u);
    struct Expected {
        uint64_t interconnect_id, request, begin, end;
    };
    const Expected expected[] = {{17, 20000, 30000, 50000}, {11, 0, 10000, 60000}};
    for (size_t i = 0; i < 2; ++i) {
        const test_support::PluginCall& r = records[i];
        EXPECT_EQ(r.number("interconnect_id"), expected[i].interconnect_id) << r.line;
        EXPECT_EQ(r.number("source_id"), kProcessor) << r.line;
        EXPECT_EQ(r.number("target_id"), 41u) << r.line;
        EXPECT_EQ(r.number("address"), 0xA4002000u) << r.line;
        EXPECT_EQ(r.number("length"), 4u) << r.line;
        EXPECT_EQ(r.number("type"), 3u) << r.line;  // a write to a device
        EXPECT_EQ(r.number("request_time"), expected[i].request) << r.line;
        EXPECT_EQ(r.number("begin_time"), expected[i].begin) << r.line;
        EXPECT_EQ(r.number("end_time"), expected[i].end) << r.line;
    }
    // A miss ends no transaction of the interconnect that missed (the processing side did forward the logic
    // side's miss and ends its own), debug accesses are not monitored, the unattached interconnect reports
    // nothing.
    for (const test_support::PluginCall& r : records) {
        EXPECT_NE(r.number("address"), 0x40000000u) << r.line;
        if (r.number("address") == 0xA4004000u) {
            EXPECT_EQ(r.number("interconnect_id"), 11u) << r.line;
        }
        EXPECT_NE(r.number("address"), 0xA4002ABCu) << r.line;
        EXPECT_LT(r.number("address"), 0x100000000u) << r.line;
        EXPECT_NE(r.number("address"), 0xA4001000u) << r.line;
        EXPECT_NE(r.number("address"), 0xFFFFFFFCu) << r.line;
        EXPECT_NE(r.number("interconnect_id"), 18u) << r.line;
    }
}

namespace {

SC_MODULE(ticker){SC_CTOR(ticker){SC_THREAD(run);
}
void run() {
    for (;;) wait(1, SC_NS);
}
}
;

const connection out_of_range_rows[] = {
    {0, {40, 0x0000u, 0x0FFFu}, nullptr},
    {32, {41, 0x1000u, 0x1FFFu}, nullptr},
};
const ombrixlib_global::bus_container out_of_range_map = {2, out_of_range_rows};

}  // namespace

// A map entry beyond the 32 slave ports or a bus width of 0 is refused when the interconnect is built: each
// is reported and the run stops at its start. An access to the refused entry routes nowhere.
TEST(Axi4Interconnect, RefusedConfigurationStopsAtStart) {
    test_support::TempDir dir;
    install_configuration(dir, {"axi4_interconnect5", "axi4_interconnect6"});
    test_support::PrintCapture capture;
    axi4_interconnect bad_port("axi4_interconnect5", 1, 10.0, SC_NS, 4, 1, 1, 1, &out_of_range_map, false);
    axi4_interconnect no_width("axi4_interconnect6", 2, 10.0, SC_NS, 0, 1, 1, 1, &lone_map, false);
    using lines = axi4_interconnect_services::report_lines;
    EXPECT_EQ(capture.text(),
              test_support::error_header("axi4_interconnect5.axi4_interconnect5_services",
                                         "cpp/axi4_interconnect_services", lines::port_out_of_range) +
                  "Address map entry 1 names slave port 32, but there are only 32 slave ports\n\n" +
                  test_support::error_header("axi4_interconnect6.axi4_interconnect6_services",
                                             "cpp/axi4_interconnect_services", lines::no_width) +
                  "A bus width of 0 bytes cannot be accepted\n\n");

    capture.clear();
    unsigned char data[4] = {};
    tlm::tlm_generic_payload payload;
    payload.set_command(tlm::TLM_READ_COMMAND);
    payload.set_address(0x1000);
    payload.set_data_ptr(data);
    payload.set_data_length(4);
    payload.set_response_status(tlm::TLM_INCOMPLETE_RESPONSE);
    sc_time delay = sc_core::SC_ZERO_TIME;
    bad_port.master_exports[0]->access(payload, delay);
    EXPECT_EQ(payload.get_response_status(), tlm::TLM_ADDRESS_ERROR_RESPONSE);
    EXPECT_EQ(capture.text(),
              "\nOmbrixLib Error  : [axi4_interconnect5_services](cpp/generic_interconnect:50)\nCannot find "
              "slave for "
              "destination address 0X1000\n\n");

    ticker busy("busy");
    sc_core::sc_start(1, sc_core::SC_MS);
    EXPECT_EQ(sc_core::sc_time_stamp(), sc_core::SC_ZERO_TIME);
}
