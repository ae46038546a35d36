// The hardware module base: routing tables from the ModuleRoutingInfo record and the elaboration fallbacks.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <systemc>
#include <tlm>
#include <utility>

#include "cpp/abstract_module.h"
#include "cpp/abstract_module_service.h"
#include "cpp/generic_fifo.h"
#include "src/hw/src/json/headers/ConfigFileUtils.h"
#include "tests/support/config_index.h"
#include "tests/support/print_capture.h"
#include "tests/support/recording_slave.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text.h"

namespace {

const std::string kRoutingSchema = test_support::schema_path("ModuleRoutingInfo.avsc");
constexpr int kNoRoute = abstract_module_service::no_route;

class probe_module : public abstract_module {
public:
    probe_module(const sc_core::sc_module_name& name, bool verbose = false)
        : abstract_module(name, 10, sc_core::SC_NS, 20, 3, verbose) {}
    abstract_module_service& routes() { return *service; }
};

void set_module_entry(const test_support::TempDir& dir, const std::string& key, const std::string& record) {
    const std::string file = dir.file(key + ".json");
    test_support::write_file(file, record);
    configFileInfo.modules[key] = ConfigFile{file, kRoutingSchema};
}

std::string route(int destination, int port, int width, bool sw) {
    return "{\"destination_id\": " + std::to_string(destination) +
           ", \"port_index\": " + std::to_string(port) + ", \"data_width\": " + std::to_string(width) +
           ", \"is_sw\": " + (sw ? "true" : "false") + "}";
}

std::string device(int info, int port, int width, const std::string& ids) {
    return "{\"device_info_id\": " + std::to_string(info) + ", \"port_index\": " + std::to_string(port) +
           ", \"interconnect_width\": " + std::to_string(width) + ", \"device_ids\": [" + ids + "]}";
}

// One record holding every routing case; the lookups below name them by destination.
const std::string kRecord =
    "{\"module_read_routes\": [" +
    // 5: a later row with the same key replaces the port.
    route(5, 0, 4, false) + ", " + route(5, 2, 4, false) + ", " +
    // 1: a software task is asked with width 4 whatever the element width.
    route(1, 3, 4, true) + ", " +
    // 6: software here, hardware in the write routes (the write routes are read later).
    route(6, 4, 4, true) + ", " +
    // 7: a software task whose only route has width 1 is out of reach.
    route(7, 6, 1, true) + ", " +
    // 8: port 32 is the "no route" mark.
    route(8, 32, 4, false) + ", " +
    // 9, 10: ports outside the arrays are refused; 11 keeps its valid route.
    route(9, -1, 4, false) + ", " + route(10, 33, 4, false) + ", " + route(11, 7, 4, false) + ", " +
    route(11, 40, 4, false) + "], \"module_write_routes\": [" + route(6, 5, 2, false) + ", " +
    route(5, 31, 4, false) + "], \"register_write_routes\": [" + route(3, 2, 0, false) + ", " +
    route(4, 32, 0, false) + "], \"register_read_routes\": [" + route(3, 9, 0, false) + ", " +
    route(3, 1, 0, false) + ", " + route(4, 32, 0, false) + ", " + route(12, -5, 0, false) +
    "], \"device_routes\": [" +
    // 9: the later row wins; 19 and 22 have unusable widths, 23 a port outside the array, 24 the
    // "no route" port; an empty id list adds nothing.
    device(1, 0, 8, "9, 9") + ", " + device(2, 1, 4, "9") + ", " + device(3, 2, 0, "19") + ", " +
    device(4, 3, -4, "22") + ", " + device(5, 40, 4, "23") + ", " + device(6, 32, 4, "24") + ", " +
    device(7, 5, 4, "") + "]}";

struct FifoCase {
    const char* what;
    bool read;
    unsigned destination;
    unsigned width;
    int port;
};
// The FIFO lookups of kRecord.
const FifoCase kFifoCases[] = {
    {"later row replaces the port", true, 5, 4, 2},
    {"other width of a hardware destination", true, 5, 2, kNoRoute},
    {"software asked with width 4", true, 1, 2, 3},
    {"software asked with width 4 (width 1)", true, 1, 1, 3},
    {"last row naming 6 makes it hardware", true, 6, 2, kNoRoute},
    {"hardware 6 with width 4", true, 6, 4, 4},
    {"hardware 6 write route", false, 6, 2, 5},
    {"software route of width 1", true, 7, 1, kNoRoute},
    {"software route of width 1 asked with 4", true, 7, 4, kNoRoute},
    {"port 32", true, 8, 4, kNoRoute},
    {"negative port refused", true, 9, 4, kNoRoute},
    {"port 33 refused", true, 10, 4, kNoRoute},
    {"refused row keeps the earlier route", true, 11, 4, 7},
    {"last port of the array", false, 5, 4, 31},
    {"read route is no write route", false, 1, 4, kNoRoute},
    {"unknown destination", true, 99, 4, kNoRoute},
};

}  // namespace

TEST(ModuleRouting, LookupsFollowTheRecord) {
    test_support::TempDir dir;
    set_module_entry(dir, "m", kRecord);
    test_support::PrintCapture capture;
    probe_module module("m");
    abstract_module_service& s = module.routes();

    for (const FifoCase& c : kFifoCases) {
        if (c.read) {
            EXPECT_EQ(s.isFifoReadPossible(c.destination, c.width), c.port != kNoRoute) << c.what;
            EXPECT_EQ(s.getModuleReadPort(c.destination, c.width),
                      c.port == kNoRoute ? nullptr : &module.module_read_ports[c.port])
                << c.what;
            EXPECT_EQ(s.getModuleReadPortMutex(c.destination, c.width) != nullptr, c.port != kNoRoute)
                << c.what;
        } else {
            EXPECT_EQ(s.isFifoWritePossible(c.destination, c.width), c.port != kNoRoute) << c.what;
            EXPECT_EQ(s.getModuleWritePort(c.destination, c.width),
                      c.port == kNoRoute ? nullptr : &module.module_write_ports[c.port])
                << c.what;
        }
    }
    // One lock per port: two routes on one port share it, other ports have their own.
    EXPECT_EQ(s.getModuleReadPortMutex(5, 4), s.getModuleReadPortMutex(5, 4));
    EXPECT_NE(s.getModuleReadPortMutex(5, 4), s.getModuleReadPortMutex(1, 4));
    EXPECT_NE(s.getModuleReadPortMutex(5, 4), s.getModuleWritePortMutex(5, 4));
    EXPECT_FALSE(s.is_destination_sw(6));
    EXPECT_TRUE(s.is_destination_sw(1));
    EXPECT_FALSE(s.is_destination_sw(99));

    struct RegisterCase {
        const char* what;
        bool read;
        unsigned file;
        int port;
    };
    const RegisterCase register_cases[] = {
        {"later row replaces the port", true, 3, 1},   {"write route", false, 3, 2},
        {"port 32 read", true, 4, kNoRoute},           {"port 32 write", false, 4, kNoRoute},
        {"negative port refused", true, 12, kNoRoute}, {"unknown file", true, 7, kNoRoute},
    };
    for (const RegisterCase& c : register_cases) {
        if (c.read) {
            EXPECT_EQ(s.isRegisterReadPossible(c.file), c.port != kNoRoute) << c.what;
            EXPECT_EQ(s.getRegisterReadPort(c.file),
                      c.port == kNoRoute ? nullptr : &module.register_read_ports[c.port])
                << c.what;
        } else {
            EXPECT_EQ(s.isRegisterWritePossible(c.file), c.port != kNoRoute) << c.what;
            EXPECT_EQ(s.getRegisterWritePort(c.file),
                      c.port == kNoRoute ? nullptr : &module.register_write_ports[c.port])
                << c.what;
        }
    }

    struct DeviceCase {
        const char* what;
        unsigned device;
        bool routed;
        int port;
        int width;
    };
    const DeviceCase device_cases[] = {
        {"later row wins", 9, true, 1, 4},
        {"width 0 refused", 19, false, 0, 0},
        {"negative width refused", 22, false, 0, 0},
        {"port 40 refused", 23, false, 0, 0},
        {"port 32", 24, false, 32, 4},
        {"unrouted", 5, false, 0, 0},
    };
    for (const DeviceCase& c : device_cases) {
        EXPECT_EQ(s.has_device_route(c.device), c.routed) << c.what;
        EXPECT_EQ(s.get_device_index(c.device), c.port) << c.what;
        EXPECT_EQ(s.get_device_interconnect_width(c.device), c.width) << c.what;
    }

    // Each refused row is reported once, in record order, and nothing else is printed.
    using lines = abstract_module_service::report_lines;
    const std::pair<int, const char*> refused[] = {
        {lines::module_route_ignored, "Module read route to 9 ignored: port index -1 is outside 0..31.\n"},
        {lines::module_route_ignored, "Module read route to 10 ignored: port index 33 is outside 0..31.\n"},
        {lines::module_route_ignored, "Module read route to 11 ignored: port index 40 is outside 0..31.\n"},
        {lines::register_route_ignored,
         "Register read route to register file 12 ignored: port index -5 is outside 0..31.\n"},
        {lines::device_route_width_ignored,
         "Device route 3 ignored: interconnect width 0 is not positive.\n"},
        {lines::device_route_width_ignored,
         "Device route 4 ignored: interconnect width -4 is not positive.\n"},
        {lines::device_route_port_ignored, "Device route 5 ignored: port index 40 is outside 0..31.\n"},
    };
    std::string expected;
    for (const auto& report : refused) {
        expected += test_support::error_header("m", "cpp/abstract_module_service", report.first) +
                    report.second + "\n";
    }
    EXPECT_EQ(capture.text(), expected);
}

// An empty record loads; every lookup finds nothing.
TEST(ModuleRouting, EmptyRecord) {
    test_support::TempDir dir;
    set_module_entry(
        dir, "m",
        "{\"module_read_routes\": [], \"module_write_routes\": [], \"register_write_routes\": [], "
        "\"register_read_routes\": [], \"device_routes\": []}");
    test_support::PrintCapture capture;
    probe_module module("m");
    EXPECT_FALSE(module.routes().isFifoReadPossible(1, 4));
    EXPECT_FALSE(module.routes().isRegisterWritePossible(3));
    EXPECT_FALSE(module.routes().has_device_route(9));
    EXPECT_EQ(capture.text(), "");
}

namespace {

// A module whose own end_of_elaboration hides the base's.
class hiding_module : public probe_module {
public:
    explicit hiding_module(const sc_core::sc_module_name& name) : probe_module(name) {}
    void end_of_elaboration() override {}
};

// Binds the module's first device port through a port of its own, as a structural parent does, and the FIFO
// ports that kRecord routes to storages of their own.
class parent : public sc_core::sc_module {
public:
    sc_core::sc_port<memory_map_if> bus;
    probe_module child;
    hiding_module hiding;
    std::map<int, std::unique_ptr<generic_fifo<4u>>> read_fifos, write_fifos;

    explicit parent(const sc_core::sc_module_name& name)
        : sc_core::sc_module(name), bus("bus"), child("m"), hiding("h") {
        child.device_ports[0].bind(bus);
        for (int port : {2, 3, 4, 6, 7}) {
            read_fifos[port].reset(new generic_fifo<4u>(4));
            child.module_read_ports[port].bind(*read_fifos[port]);
        }
        for (int port : {5, 31}) {
            write_fifos[port].reset(new generic_fifo<4u>(4));
            child.module_write_ports[port].bind(*write_fifos[port]);
        }
    }
};

}  // namespace

// Only ports without any binding go to the terminators: a port bound to its parent's port has no interface
// yet when the fallbacks run, and binding it again would be a kernel error.
TEST(ModuleRouting, ElaborationBindsOnlyFreePorts) {
    test_support::TempDir dir;
    set_module_entry(dir, "m", kRecord);
    set_module_entry(dir, "h", kRecord);
    test_support::RecordingSlave slave;
    parent top("top");
    top.bus.bind(slave);
    sc_core::sc_start(sc_core::SC_ZERO_TIME);
    test_support::PrintCapture capture;

    tlm::tlm_generic_payload payload;
    sc_core::sc_time delay = sc_core::SC_ZERO_TIME;
    top.child.device_ports[0]->access(payload, delay);
    EXPECT_EQ(slave.accesses().size(), 1u);
    EXPECT_EQ(capture.text(), "");
    // A free port reaches the shared terminator, which reports the access.
    top.child.device_ports[1]->access(payload, delay);
    EXPECT_EQ(payload.get_response_status(), tlm::TLM_GENERIC_ERROR_RESPONSE);
    EXPECT_EQ(capture.text(),
              "\nOmbrixLib Error  : [mm_if_terminator](cpp/systemc_terminators:223)\nterminator access\n\n");
    EXPECT_EQ(top.child.module_read_ports[31]->get_width(), 0u);
    EXPECT_FALSE(top.child.reset.read());

    // Once bound, each FIFO route is resolved to the storage and the lock of the port the lookups name.
    abstract_module_service& s = top.child.routes();
    for (const FifoCase& c : kFifoCases) {
        if (c.read) {
            const auto* route = s.find_read_route(c.destination, c.width);
            ASSERT_EQ(route != nullptr, c.port != kNoRoute) << c.what;
            if (route == nullptr) continue;
            EXPECT_EQ(route->channel, static_cast<generic_get_if*>(top.read_fifos.at(c.port).get()))
                << c.what;
            EXPECT_EQ(route->lock, s.getModuleReadPortMutex(c.destination, c.width)) << c.what;
        } else {
            const auto* route = s.find_write_route(c.destination, c.width);
            ASSERT_EQ(route != nullptr, c.port != kNoRoute) << c.what;
            if (route == nullptr) continue;
            EXPECT_EQ(route->channel, static_cast<generic_put_if*>(top.write_fifos.at(c.port).get()))
                << c.what;
            EXPECT_EQ(route->lock, s.getModuleWritePortMutex(c.destination, c.width)) << c.what;
        }
    }
    // Without the base's callback the routes are resolved when first asked for.
    abstract_module_service& h = top.hiding.routes();
    const auto* route = h.find_read_route(5, 4);
    ASSERT_NE(route, nullptr);
    EXPECT_EQ(route->lock, h.getModuleReadPortMutex(5, 4));
    EXPECT_EQ(h.find_write_route(1, 4), nullptr);
}
