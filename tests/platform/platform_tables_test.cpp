// The platform's tables against what can be wrong with them: windows that overlap, a mapped id without its
// window, a component without its kind, and tables that disagree with the shipped configuration or with the
// netlist's bindings.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <systemc>
#include <tlm>
#include <vector>

#include "cpp/configuration_lookup.h"
#include "cpp/ombrixlib.h"
#include "cpp/ombrixlib_global.h"
#include "platform/bus_addresses.h"
#include "platform/components.h"
#include "platform/platform_netlist.h"
#include "platform/platform_numbers.h"
#include "src/hw/src/json/headers/AddressRangeInfo.h"
#include "src/hw/src/json/headers/ConfigFileUtils.h"
#include "tests/support/loopback_listener.h"
#include "tests/support/temp_dir.h"

namespace {

using addr = ombrixlib_global::addr;
using bus_container = ombrixlib_global::bus_container;

const bus_container* const kProcessingSide = &zynq_ultrascale_interconnect0_container;
const bus_container* const kLogicSide = &axi4_interconnect0_container;

std::vector<addr> rows_of(const ombrixlib_global::addr_container& table) {
    return std::vector<addr>(table.rows, table.rows + table.count);
}

std::vector<addr> windows_of(const bus_container& map) {
    std::vector<addr> windows;
    for (unsigned i = 0; i < map.count; ++i) windows.push_back(map.connections[i].target);
    return windows;
}

std::string text(const addr& a) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "id %u [%#x, %#x]", a.id, a.base, a.high);
    return buffer;
}

// Each window is well formed and no two of them share an address: a lookup's first match would hide the
// other.
void expect_disjoint(const std::vector<addr>& windows, const std::string& table) {
    for (size_t i = 0; i < windows.size(); ++i) {
        EXPECT_LE(windows[i].base, windows[i].high) << table << ": " << text(windows[i]);
        for (size_t j = i + 1; j < windows.size(); ++j) {
            const bool apart = windows[i].high < windows[j].base || windows[j].high < windows[i].base;
            EXPECT_TRUE(apart) << table << ": " << text(windows[i]) << " and " << text(windows[j]);
        }
    }
}

bool inside(const addr& inner, const addr& outer) {
    return outer.base <= inner.base && inner.high <= outer.high;
}

}  // namespace

TEST(PlatformTables, WindowsDoNotOverlap) {
    expect_disjoint(rows_of(addressable_component_container), "registry");
    expect_disjoint(rows_of(reserved_address_range_container), "reserved ranges");
    expect_disjoint(windows_of(*kProcessingSide), "processing side");
    expect_disjoint(windows_of(*kLogicSide), "logic side");
    // One window per id in the registry: a second row for an id would never be found.
    std::map<uint32_t, int> rows;
    for (const addr& a : rows_of(addressable_component_container)) EXPECT_EQ(++rows[a.id], 1) << text(a);
}

// An interconnect routes a window to its slave port; the module API checks a device offset against the
// registry's window of the id. Both must describe the same window, and the logic side must be reachable
// through the processing side's bridge.
TEST(PlatformTables, EveryMappedIdHasItsWindow) {
    addr bridge{ombrixlib_global::unknown_id(), 0, 0};
    int bridges = 0;
    for (const bus_container* map : {kProcessingSide, kLogicSide}) {
        for (unsigned i = 0; i < map->count; ++i) {
            const ombrixlib_global::bus_connection& c = map->connections[i];
            EXPECT_LT(c.port, 32u) << text(c.target);
            if (c.target.id == ombrixlib_global::unknown_id()) {
                EXPECT_EQ(map, kProcessingSide) << "only the processing side's bridge carries no id";
                EXPECT_EQ(c.port, static_cast<uint32_t>(zynq_ultrascale_interconnect0_port::logic_side));
                bridge = c.target;
                ++bridges;
                continue;
            }
            EXPECT_EQ(ombrixlib_global::get_base_address(c.target.id), c.target.base) << text(c.target);
            EXPECT_EQ(ombrixlib_global::get_high_address(c.target.id), c.target.high) << text(c.target);
            EXPECT_EQ(ombrixlib_global::get_id(c.target.base, map), c.target.id) << text(c.target);
            EXPECT_EQ(ombrixlib_global::get_id(c.target.high, map), c.target.id) << text(c.target);
        }
    }
    ASSERT_EQ(bridges, 1);
    for (const addr& w : windows_of(*kLogicSide)) EXPECT_TRUE(inside(w, bridge)) << text(w);
    // Every window of the registry is some interconnect's.
    for (const addr& a : rows_of(addressable_component_container)) {
        const bool mapped = ombrixlib_global::get_id(a.base, kProcessingSide) == a.id ||
                            ombrixlib_global::get_id(a.base, kLogicSide) == a.id;
        EXPECT_TRUE(mapped) << text(a);
    }
    // The DDR's device offsets, checked against its own window, land inside its reserved range.
    const uint32_t ddr = component_id::soc_ddr;
    const uint32_t reserved_base = ombrixlib_global::get_reserved_base_address(ddr);
    ASSERT_NE(reserved_base, ombrixlib_global::unknown_address());
    EXPECT_LE(uint64_t{reserved_base} + ombrixlib_global::get_size(ddr) - 1,
              uint64_t{ombrixlib_global::get_reserved_high_address(ddr)});
}

// Every id of the numbering has one row of kind and byte order; the windows belong to devices; only the
// software tasks, which have no object in the simulator, carry a byte order (little-endian).
TEST(PlatformTables, EveryComponentHasItsKind) {
    const std::vector<uint32_t> tasks = {component_id::task1, component_id::task4, component_id::task7,
                                         component_id::task8};
    std::map<uint32_t, int> rows;
    for (uint32_t i = 0; i < components.count; ++i) ++rows[components.rows[i].id];
    for (uint32_t id = 1; id <= component_id::count; ++id) {
        EXPECT_EQ(rows[id], 1) << "id " << id;
        EXPECT_GE(ombrixlib_global::get_type(id), static_cast<uint32_t>(COMPONENT_MODULE)) << "id " << id;
        EXPECT_LE(ombrixlib_global::get_type(id), static_cast<uint32_t>(COMPONENT_REGISTER_FILE))
            << "id " << id;
        const bool task = std::find(tasks.begin(), tasks.end(), id) != tasks.end();
        EXPECT_EQ(ombrixlib_global::get_endianness(id),
                  task ? tlm::TLM_LITTLE_ENDIAN : tlm::get_host_endianness())
            << "id " << id;
    }
    EXPECT_EQ(rows.size(), static_cast<size_t>(component_id::count));
    for (const addr& a : rows_of(addressable_component_container)) {
        const uint32_t type = ombrixlib_global::get_type(a.id);
        EXPECT_TRUE(type == COMPONENT_DEVICE || type == COMPONENT_PROCESSOR_FIFO_ADAPTER) << text(a);
    }
}

namespace {

// A copy of the shipped configuration in a directory of its own, the working directory while it lives.
class ShippedConfiguration : public testing::Test {
protected:
    void SetUp() override {
        std::filesystem::copy(CONFIG_DIR, dir.path(), std::filesystem::copy_options::recursive);
        ASSERT_EQ(chdir(dir.path().c_str()), 0);
        ombrixlib_initialize();
    }
    test_support::TempDir dir;
};

}  // namespace

// Each address range the configuration ships is the window that the logic side's map and the registry give
// the component at that address, and each window of the logic side has its record.
TEST_F(ShippedConfiguration, AddressRangesAreTheTablesWindows) {
    std::vector<uint32_t> configured;
    for (const auto& entry : configFileInfo.address_ranges) {
        const AddressRangeInfo range =
            load_configuration<AddressRangeInfo>(configFileInfo.address_ranges, entry.first);
        const uint32_t base = static_cast<uint32_t>(range.base_address);
        const uint32_t id = ombrixlib_global::get_id(base, kLogicSide);
        ASSERT_NE(id, ombrixlib_global::unknown_id()) << entry.first;
        EXPECT_EQ(ombrixlib_global::get_base_address(id), base) << entry.first;
        EXPECT_EQ(ombrixlib_global::get_high_address(id), static_cast<uint32_t>(range.high_address))
            << entry.first;
        configured.push_back(id);
    }
    std::vector<uint32_t> mapped;
    for (const addr& w : windows_of(*kLogicSide)) mapped.push_back(w.id);
    std::sort(configured.begin(), configured.end());
    std::sort(mapped.begin(), mapped.end());
    EXPECT_EQ(configured, mapped);
}

// The slave port that a map row names is the port the netlist binds to that component.
TEST_F(ShippedConfiguration, MapsAreTheNetlistsBindings) {
    platform_services ports;
    ports.processor = test_support::unused_loopback_service();
    ports.images = test_support::unused_loopback_service();
    ports.results = test_support::unused_loopback_service();
    // As the simulator's driver sets it: inner objects share their module's name.
    sc_core::sc_report_handler::set_actions("object already exists", sc_core::SC_DO_NOTHING);
    platform_netlist p(ports);
    sc_core::sc_start(sc_core::SC_ZERO_TIME);

    const std::map<uint32_t, sc_core::sc_export_base*> slaves = {
        {component_id::soc_ddr, &p.soc_ddr.axi_slave},
        {component_id::processor_fifo_adapter1, &p.processor_fifo_adapter1.bus_export},
        {component_id::register_adapter0, &p.register_adapter0.bus_export},
        {component_id::simulation_helper0, &p.simulation_helper0.bus_export},
        {component_id::pic0, &p.pic0.bus_export},
    };
    struct Side {
        const bus_container* map;
        sc_core::sc_port<memory_map_if, 1>* ports;
    };
    for (const Side& side : {Side{kProcessingSide, p.zynq_ultrascale_interconnect0.slave_ports},
                             Side{kLogicSide, p.axi4_interconnect0.slave_ports}}) {
        for (unsigned i = 0; i < side.map->count; ++i) {
            const ombrixlib_global::bus_connection& c = side.map->connections[i];
            const sc_core::sc_interface* expected = c.target.id == ombrixlib_global::unknown_id()
                                                        ? p.zynq_ultrascale0.axi_hpm0.get_interface()
                                                        : slaves.at(c.target.id)->get_interface();
            EXPECT_NE(expected, nullptr) << text(c.target);
            EXPECT_EQ(side.ports[c.port].get_interface(), expected)
                << text(c.target) << " at port " << c.port;
        }
    }
}
