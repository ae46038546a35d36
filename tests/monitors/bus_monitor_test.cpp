// The bus monitor's classification of targets, the naming of FIFO window ends, its phases, and the
// interconnect side that loads the adapters and attaches the monitor. Component ids and kinds are those of
// the registry fixture (tests/support/registry_fixture.h): 40 device, 44 module, 45 processor FIFO adapter,
// 46 register file, 48 in no table.
#include "cpp/bus_monitor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cpp/abstract_bus_monitorable.h"
#include "cpp/monitor_engine.h"
#include "monitoring_engine/bus_transaction_manager_if.h"
#include "tests/support/config_index.h"
#include "tests/support/plugin_log.h"
#include "tests/support/scenario.h"
#include "tests/support/temp_dir.h"

using test_support::ConfigIndex;
using test_support::schema_path;
using test_support::TempDir;

namespace {

// The last two are not targets: INTERCONNECT and PROCESSOR are passed as the interconnect and the
// source of an access. The unsigned underlying type matches the id fields they are compared with.
enum : uint32_t {
    DEVICE = 40,
    MODULE = 44,
    ADAPTER = 45,
    REGISTER_FILE = 46,
    ABSENT = 48,
    INTERCONNECT = 8,
    PROCESSOR = 10,
};

// Records what the manager sees at each phase: the data at the request, the source and the offset always.
class recording_manager : public ombrix_monitoring_engine::bus_transaction_manager_if {
public:
    // The name is kept as a bare pointer, which holds because record only receives string
    // literals.
    struct Phase {
        const char* name;
        uint32_t source_id;
        uint64_t offset;
    };

    // Target resolution is sampled in this phase alone. The begin and end phases leave data
    // untouched, so a test can still read the request's result after the whole transaction.
    void request_transfer(ombrix_monitoring_engine::bus_monitorable_if* monitor) override {
        monitor->get_data(data);
        record("request", monitor);
    }
    void begin_transfer(ombrix_monitoring_engine::bus_monitorable_if* monitor) override {
        record("begin", monitor);
    }
    void end_transfer(ombrix_monitoring_engine::bus_monitorable_if* monitor) override {
        record("end", monitor);
    }
    bool is_active() const override { return true; }

    monitor_api::bus_transaction_data data{};
    std::vector<Phase> phases;

private:
    // Source and offset are read at once, because the monitor is reused and its next phase or
    // transaction replaces both.
    void record(const char* name, ombrix_monitoring_engine::bus_monitorable_if* monitor) {
        phases.push_back({name, monitor->get_source_id(), monitor->get_time_offset()});
    }
};

// Runs one access of 4 bytes up to its request phase and returns what the manager read there. The
// manager is local and the monitor still refers to it afterwards, so the callers build a new
// monitor for each case and run no further phase on it.
monitor_api::bus_transaction_data resolve(bus_monitor& monitor, uint32_t target, bool is_write,
                                          uint32_t address) {
    recording_manager manager;
    monitor.set_manager(&manager);
    monitor.initiate_new_transaction_low_level(INTERCONNECT, PROCESSOR, is_write, target, address, 4);
    monitor.request_transfer(sc_core::SC_ZERO_TIME);
    return manager.data;
}

// Both bounds belong to the range: with a high of 0xA40001FF, that very address is still the
// adapter's. The map key is the window number counted from base.
processor_fifo_adapter_spec adapter(uint32_t base, uint32_t high, std::map<int, fifo_spec> fifos) {
    return processor_fifo_adapter_spec{address_range{base, high}, std::move(fifos)};
}

TEST(BusMonitor, TypeByTargetKind) {
    struct Case {
        const char* name;
        uint32_t target;
        bool is_write;
        uint32_t type;
    };
    // For the known kinds the type is an even number for a read and the next odd one for a write:
    // a device gives 2 and 3. Targets that are not in the table turn this round, with 6 for a
    // write and 7 for a read, so the direction cannot be taken from the lowest bit alone.
    const Case cases[] = {
        {"module read", MODULE, false, 0},
        {"module write", MODULE, true, 1},
        {"device read", DEVICE, false, 2},
        {"device write", DEVICE, true, 3},
        {"register file read", REGISTER_FILE, false, 4},
        {"register file write", REGISTER_FILE, true, 5},
        {"id missing from the table, write", ABSENT, true, 6},
        {"id missing from the table, read", ABSENT, false, 7},
        {"unknown address, write", 0xFFFFFFFF, true, 6},
        {"unknown address, read", 0xFFFFFFFF, false, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The adapter list can be empty because no target here is a FIFO adapter. An access to
        // ADAPTER with this monitor would end the process, as the "no_adapters" case of the probe
        // shows.
        bus_monitor monitor({}, nullptr);
        const monitor_api::bus_transaction_data data = resolve(monitor, c.target, c.is_write, 0x1000);
        EXPECT_EQ(data.type, c.type);
        EXPECT_EQ(data.source_id, PROCESSOR);
        // Outside the adapters the ids go through as given, even those found in no table, such as
        // 0xFFFFFFFF.
        EXPECT_EQ(data.target_id, c.target);
        EXPECT_EQ(data.interconnect_id, INTERCONNECT);
        EXPECT_EQ(data.address, 0x1000u);
        EXPECT_EQ(data.length, 4u);
        EXPECT_EQ(data.reserved, 0u);
    }
}

// A window is 16 bytes wide and its number is the distance from the adapter's base divided by 16.
// For 0xA4000020 that is 0x20 / 16 = 2, whose ends {10, 4, false} give source 4 and target 10. The
// flag says whether the first id is the source, and it also sets the type: true gives 0, false
// gives 1, whatever the direction of the access.
TEST(BusMonitor, FifoWindowEnds) {
    // Two adapters whose ranges overlap from 0xA4000100 to 0xA40001FF: the first in list order wins there.
    const std::vector<processor_fifo_adapter_spec> adapters = {
        adapter(0xA4000000, 0xA40001FF, {{0, {10, 4, true}}, {2, {10, 4, false}}}),
        adapter(0xA4000100, 0xA40002FF, {{0, {30, 31, false}}, {16, {20, 21, true}}}),
    };
    struct Case {
        const char* name;
        uint32_t address;
        bool is_write;
        uint32_t source, target, type;
    };
    // The fifth case tells the two adapters apart. From the first base, 0xA4000100 is window 0x100
    // / 16 = 16, which has no ends there, so both ids are 0 and the type is 1. The second adapter
    // would have put the same address in its window 0 and given 31 and 30. The search therefore
    // stops at the first range that fits, even when its window is not configured.
    const Case cases[] = {
        {"window 2, second end is the source", 0xA4000020, true, 4, 10, 1},
        {"inside window 2, whatever the command", 0xA400002C, false, 4, 10, 1},
        {"window 0, first end is the source, even for a write", 0xA4000000, true, 10, 4, 0},
        {"the high address belongs to the adapter (window 31, none configured)", 0xA40001FF, false, 0, 0, 1},
        {"overlap: the first adapter wins (its window 16, none configured)", 0xA4000100, true, 0, 0, 1},
        {"second adapter, its own window 16", 0xA4000200, false, 20, 21, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bus_monitor monitor(adapters, nullptr);
        const monitor_api::bus_transaction_data data = resolve(monitor, ADAPTER, c.is_write, c.address);
        EXPECT_EQ(data.source_id, c.source);
        EXPECT_EQ(data.target_id, c.target);
        EXPECT_EQ(data.type, c.type);
        // Resolving changes the ids and the type only; the address stays absolute and is not made
        // relative to the adapter.
        EXPECT_EQ(data.address, c.address);
    }
}

// Each phase hands the manager the annotated delay in picoseconds; begin and end bring the source id, and the
// manager always sees the unresolved one.
TEST(BusMonitor, PhasesAndTiming) {
    bus_monitor monitor({adapter(0xA4000000, 0xA40001FF, {{2, {10, 4, false}}})}, nullptr);
    recording_manager manager;
    monitor.set_manager(&manager);
    // The address falls in window 2, the only one configured, so the resolved source (4) differs
    // from the initiating one (10). The test needs that difference to show which of the two each
    // phase sees.
    monitor.initiate_new_transaction_write(INTERCONNECT, PROCESSOR, ADAPTER, 0xA4000020, 4);
    monitor.request_transfer(sc_core::sc_time(0, sc_core::SC_NS));
    monitor.begin_transfer(PROCESSOR, sc_core::sc_time(10, sc_core::SC_NS));
    monitor.end_transfer(PROCESSOR, sc_core::sc_time(30, sc_core::SC_NS));
    // The loop below indexes three entries, so a missing phase has to stop the test here.
    ASSERT_EQ(manager.phases.size(), 3u);
    // Offsets are in picoseconds whatever unit the delay was built with: 10 ns becomes 10000 and
    // 30 ns becomes 30000. Each is the delay of its own phase, not added to the one before.
    const struct {
        const char* name;
        uint64_t offset;
    } expected[] = {{"request", 0}, {"begin", 10000}, {"end", 30000}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_STREQ(manager.phases[i].name, expected[i].name);
        EXPECT_EQ(manager.phases[i].source_id, PROCESSOR);
        EXPECT_EQ(manager.phases[i].offset, expected[i].offset);
    }
    // The request's data holds the resolved ends, while the phases above carried the processor's
    // id for the same transaction.
    EXPECT_EQ(manager.data.source_id, 4u);
    EXPECT_EQ(manager.data.target_id, 10u);
    EXPECT_EQ(manager.data.type, 1u);

    // The read and write forms store the direction; a new source at begin replaces the current one.
    monitor.initiate_new_transaction_read(INTERCONNECT, 3, MODULE, 0x10, 8);
    // The same monitor serves a second transaction, and its request overwrites the data of the
    // first. Type 0 is a module read, so neither the write direction nor the adapter's result is
    // carried over.
    monitor.request_transfer(sc_core::SC_ZERO_TIME);
    EXPECT_EQ(manager.data.type, 0u);
    EXPECT_EQ(manager.data.length, 8u);
    // The transaction was started by source 3, and the 7 given here is what the manager then sees.
    // A delay of 1 ps arrives as 1, so nothing is lost to rounding at the smallest step.
    monitor.begin_transfer(7, sc_core::sc_time(1, sc_core::SC_PS));
    EXPECT_EQ(manager.phases.back().source_id, 7u);
    EXPECT_EQ(manager.phases.back().offset, 1u);
}

TEST(BusMonitorDeathTest, PhaseWithoutManager) {
    bus_monitor monitor({}, nullptr);
    // Starting a transaction needs no manager; the three phases do. Each EXPECT_DEATH runs its
    // statement in a child process, so the monitor here is still in the started state for the next
    // one.
    monitor.initiate_new_transaction_write(INTERCONNECT, PROCESSOR, DEVICE, 0, 4);
    EXPECT_DEATH(monitor.request_transfer(sc_core::SC_ZERO_TIME), "m_manager != NULL");
    EXPECT_DEATH(monitor.begin_transfer(PROCESSOR, sc_core::SC_ZERO_TIME), "m_manager != NULL");
    EXPECT_DEATH(monitor.end_transfer(PROCESSOR, sc_core::SC_ZERO_TIME), "m_manager != NULL");
}

// Index entries of one interconnect whose record lists `listed`, with the windows and FIFO tables of
// adapter_a and adapter_b.
ConfigIndex interconnect_index(const TempDir& dir,
                               const std::string& listed = "\"adapter_a\", \"adapter_b\"") {
    // Both adapters always get their entries, whatever `listed` says. A name such as adapter_c can
    // therefore be listed without an entry of its own, which is how the missing adapter case is
    // made.
    ConfigIndex index;
    dir.write("axi_monitoring.json", "{\"adapter_names\": [" + listed + "]}");
    // The entry's key is the interconnect's name followed by "_monitoring_info", so it has to
    // agree with the name given to abstract_bus_monitorable.
    index.add("interconnect_monitoring", "axi4_interconnect0_monitoring_info",
              dir.file("axi_monitoring.json"), schema_path("MonitoringInterconnect.avsc"));
    const struct {
        const char* name;
        // Addresses such as 0xA4000000 do not fit a signed 32-bit integer, hence the 64-bit type.
        int64_t base, high;
        const char* fifos;
    } adapters[] = {
        {"adapter_a", 0xA4000000, 0xA40001FF,
         "{\"fifos\": [{\"fifo_index\": 2, \"first_is_source\": false, \"first_id\": 10, \"second_id\": "
         "4}]}"},
        {"adapter_b", 0xA4000200, 0xA40003FF,
         "{\"fifos\": [{\"fifo_index\": 1, \"first_is_source\": true, \"first_id\": 6, \"second_id\": 1}]}"},
    };
    // Each adapter needs two entries that belong together by name: its address range under the
    // name with "_range" added, and its FIFO table under the plain name.
    for (const auto& adapter : adapters) {
        const std::string name = adapter.name;
        dir.write(name + ".json", adapter.fifos);
        index.add_address_range(dir, name + "_range", adapter.base, adapter.high);
        index.add("processor_fifo_adapters", name, dir.file(name + ".json"),
                  schema_path("ProcessorFifoAdapter.avsc"));
    }
    // The entries refer to files in `dir`, so the directory has to outlive every use of the index.
    return index;
}

// The interconnect side end to end: the adapters of its record resolve the accesses, the monitor exists from
// attach on, and the plug-in receives the end phase of each transaction.
TEST(AbstractBusMonitorable, LoadsAdaptersAndAttaches) {
    // Declared first and so destroyed last, after the objects that use its files.
    TempDir dir;
    ConfigIndex index = interconnect_index(dir);
    const std::string log = dir.file("plugin.log");
    dir.write("monitoring.json", test_support::monitoring_record(
                                     OMBRIX_RECORDING_PLUGIN, test_support::recording_plugin_argument(log)));
    index.add("monitoring_engines", "MonitoringEngine", dir.file("monitoring.json"),
              schema_path("MonitoringEngineInfo.avsc"));
    // The index has to be installed before the interconnect is built, because its constructor
    // already looks up the adapters.
    index.install();

    monitor_engine engine("monitor_engine");
    abstract_bus_monitorable interconnect("axi4_interconnect0");
    // get_monitor gives the address of the monitor pointer, not the pointer itself. A caller may
    // fetch it before attach, find null behind it, and see the monitor through the same address
    // later.
    bus_monitor** slot = interconnect.get_monitor();
    EXPECT_EQ(*slot, nullptr);
    interconnect.attach(&engine);
    ASSERT_NE(*slot, nullptr);

    // The second access falls in adapter_b: 0xA4000210 - 0xA4000200 = 0x10, which is window 1 with
    // ends 6 and 1 and the first as source. It gives type 0 although both accesses are writes.
    const struct {
        uint32_t address, source, target, type;
    } accesses[] = {{0xA4000020, 4, 10, 1}, {0xA4000210, 6, 1, 0}};
    for (const auto& access : accesses) {
        (*slot)->initiate_new_transaction_low_level(INTERCONNECT, PROCESSOR, true, ADAPTER, access.address,
                                                    4);
        (*slot)->request_transfer(sc_core::SC_ZERO_TIME);
        (*slot)->begin_transfer(PROCESSOR, sc_core::sc_time(10, sc_core::SC_NS));
        (*slot)->end_transfer(PROCESSOR, sc_core::sc_time(30, sc_core::SC_NS));
    }
    // The log also holds the plug-in's other calls, so only the transactions are kept. There must
    // be one call for each transaction, not one for each phase.
    const auto calls = test_support::calls_of(test_support::read_plugin_log(log), "exec_bus_transaction");
    ASSERT_EQ(calls.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(calls[i].number("interconnect_id"), INTERCONNECT);
        EXPECT_EQ(calls[i].number("address"), accesses[i].address);
        EXPECT_EQ(calls[i].number("source_id"), accesses[i].source);
        EXPECT_EQ(calls[i].number("target_id"), accesses[i].target);
        EXPECT_EQ(calls[i].number("type"), accesses[i].type);
        // The simulation time is still zero here, so the delays given to the phases appear
        // unchanged as absolute times in picoseconds.
        EXPECT_EQ(calls[i].number("request_time"), 0u);
        EXPECT_EQ(calls[i].number("begin_time"), 10000u);
        EXPECT_EQ(calls[i].number("end_time"), 30000u);
    }
    // Back-to-back transactions of one source share one record.
    EXPECT_EQ(calls[0].text("rec"), calls[1].text("rec"));
}

// The cases that end the process, run by bus_monitor_probe in a fresh directory.
TEST(BusMonitor, ExitCases) {
    struct Case {
        const char* name;
        const char* probe_case;
        const char* listed;  // the adapters of the interconnect's record; null: no record
        std::string out;
    };
    const Case cases[] = {
        {"no monitoring record for the interconnect", "load", nullptr,
         "Cannot find processor fifo adapter information for interconnect axi4_interconnect0"},
        {"an adapter without its entry", "load", "\"adapter_a\", \"adapter_c\"",
         "Cannot find processor fifo adapter information for adapter_c"},
        {"an adapter address that no listed adapter covers", "uncovered_address", nullptr,
         "Cannot find processor fifo adapter for address 0xA5000000"},
        {"no adapters at all", "no_adapters", nullptr,
         "Cannot find processor fifo adapter for address 0xA4000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // Without a list the index has no entries. For "load" this is the missing interconnect
        // record itself; the other two cases build their adapter lists in the probe and do not
        // need one.
        const ConfigIndex index = c.listed != nullptr ? interconnect_index(dir, c.listed) : ConfigIndex();
        const test_support::ProcessResult r =
            test_support::run_scenario(dir, index, BUS_MONITOR_PROBE, {c.probe_case});
        // A child ended by a signal has no exit status to compare, so the checks below would mean
        // nothing.
        ASSERT_TRUE(r.exited) << r.err;
        // An exit code of -1 is seen by the parent as 255, since only its low eight bits are kept.
        EXPECT_EQ(r.exit_status, 255) << r.out << r.err;
        // Equality of the whole output, rather than a search in it, also proves that "not reached"
        // was not printed.
        EXPECT_EQ(r.out, c.out);
    }
}

}  // namespace
