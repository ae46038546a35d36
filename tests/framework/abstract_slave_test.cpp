// The memory-mapped slave base: its window from the "_range" entries, offsets inside it, latency and stop.
#include "cpp/abstract_slave.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <systemc>
#include <tlm>

#include "src/hw/src/json/headers/ConfigFileUtils.h"
#include "tests/support/config_index.h"
#include "tests/support/print_capture.h"
#include "tests/support/temp_dir.h"

namespace {

const std::string kRangeSchema = test_support::schema_path("AddressRangeInfo.avsc");

// A slave that answers everything, with an optional base of its own.
class probe_slave : public abstract_slave {
public:
    probe_slave(const sc_core::sc_module_name& name, bool own_base = false, uint32_t base = 0)
        : abstract_slave(name, sc_core::sc_time(7, sc_core::SC_NS), 19, false),
          own_base(own_base),
          base(base) {}
    void access(tlm::tlm_generic_payload& payload, sc_core::sc_time&) override {
        payload.set_response_status(tlm::TLM_OK_RESPONSE);
    }
    uint32_t get_base_address() const override {
        return own_base ? base : abstract_slave::get_base_address();
    }

private:
    bool own_base;
    uint32_t base;
};

// Structural module that builds its behaviour module as the interrupt controller does: a child named after
// the owner with "_services" appended.
class slave_owner : public sc_core::sc_module {
public:
    explicit slave_owner(const sc_core::sc_module_name& name, bool own_base = false, uint32_t base = 0)
        : sc_core::sc_module(name),
          services(new probe_slave((std::string(static_cast<const char*>(name)) + "_services").c_str(),
                                   own_base, base)) {}
    std::unique_ptr<probe_slave> services;
};

// Writes one AddressRangeInfo record per key and lists them in the index.
void set_ranges(const test_support::TempDir& dir,
                const std::map<std::string, std::pair<int64_t, int64_t>>& ranges) {
    configFileInfo.address_ranges.clear();
    for (const auto& r : ranges) {
        const std::string file = dir.file(r.first + ".json");
        test_support::write_file(file, "{\"base_address\": " + std::to_string(r.second.first) +
                                           ", \"high_address\": " + std::to_string(r.second.second) + "}");
        configFileInfo.address_ranges[r.first] = ConfigFile{file, kRangeSchema};
    }
}

uint32_t offset_of(const probe_slave& slave, uint64_t address) {
    tlm::tlm_generic_payload payload;
    payload.set_address(address);
    return slave.get_offset(payload);
}

}  // namespace

// The window of a behaviour module "pic0_services" inside "pic0" comes from its constructor name, never from
// the hierarchical "pic0.pic0_services".
TEST(AbstractSlave, WindowOfBehaviourModule) {
    struct Case {
        const char* what;
        std::map<std::string, std::pair<int64_t, int64_t>> ranges;
        uint32_t base;
        uint32_t size;
    };
    const Case cases[] = {
        {"owner's key only", {{"pic0_range", {0xA4003000, 0xA4003FFF}}}, 0xA4003000u, 4096u},
        {"own key before the owner's",
         {{"pic0_services_range", {0xA4005000, 0xA40050FF}}, {"pic0_range", {0xA4003000, 0xA4003FFF}}},
         0xA4005000u,
         256u},
        {"hierarchical key is not a key", {{"pic0.pic0_services_range", {0xA4003000, 0xA4003FFF}}}, 0u, 1u},
        {"no entry", {}, 0u, 1u},
        {"wider than 32 bits", {{"pic0_range", {0x1A4000000, 0x1A4000FFF}}}, 0xA4000000u, 4096u},
    };
    test_support::TempDir dir;
    test_support::PrintCapture capture;
    for (const Case& c : cases) {
        set_ranges(dir, c.ranges);
        slave_owner owner("pic0");
        EXPECT_STREQ(owner.services->name(), "pic0.pic0_services") << c.what;
        EXPECT_EQ(owner.services->get_base_address(), c.base) << c.what;
        EXPECT_EQ(owner.services->get_size(), c.size) << c.what;
    }
    // Nothing is reported for a missing window.
    EXPECT_EQ(capture.text(), "");
}

TEST(AbstractSlave, OffsetInsideWindow) {
    test_support::TempDir dir;
    set_ranges(dir, {{"pic0_range", {0xA4003000, 0xA4003FFF}}});
    slave_owner owner("pic0");
    slave_owner moved("pic1", true, 0xA4003010);
    struct Case {
        const char* what;
        const probe_slave* slave;
        uint64_t address;
        uint32_t offset;
    };
    const Case cases[] = {
        {"register at 0x18", owner.services.get(), 0xA4003018, 0x18},
        {"base", owner.services.get(), 0xA4003000, 0},
        {"4 bytes below the base wraps", owner.services.get(), 0xA4002FFC, 0xFFFFFFFC},
        {"only the low 32 bits of the address", owner.services.get(), 0x1A4003018, 0x18},
        {"an overridden base is subtracted", moved.services.get(), 0xA4003018, 0x8},
    };
    for (const Case& c : cases) EXPECT_EQ(offset_of(*c.slave, c.address), c.offset) << c.what;
}

namespace {

// Waits 3 latency units, then 5 ns more, then stops and goes on.
class stopping_slave : public probe_slave {
public:
    SC_HAS_PROCESS(stopping_slave);
    explicit stopping_slave(const sc_core::sc_module_name& name) : probe_slave(name) { SC_THREAD(run); }
    bool went_on = false;
    sc_core::sc_time latency_done;
    sc_core::sc_time stopped_at;

private:
    void run() {
        hw_compute_latency(3);
        latency_done = sc_core::sc_time_stamp();
        wait(5, sc_core::SC_NS);
        stopped_at = sc_core::sc_time_stamp();
        sc_stop();
        went_on = true;
        wait(1, sc_core::SC_NS);
        went_on = false;  // never reached: the kernel ends the run at the end of the delta cycle
    }
};

}  // namespace

// Unlike the hardware module's stop, the slave's stop returns to its caller.
TEST(AbstractSlave, StopReturnsAndLatencyWaits) {
    test_support::PrintCapture capture;
    stopping_slave slave("helper0");
    sc_core::sc_start();
    EXPECT_EQ(slave.latency_done, sc_core::sc_time(21, sc_core::SC_NS));
    EXPECT_EQ(slave.stopped_at, sc_core::sc_time(26, sc_core::SC_NS));
    EXPECT_TRUE(slave.went_on);
    EXPECT_EQ(sc_core::sc_time_stamp(), slave.stopped_at);
    EXPECT_EQ(
        capture.text(),
        "\nOmbrixLib Warning: [helper0]\nThis module has requested the END OF THE SIMULATION\nWaiting for "
        "SystemC to terminate...\n");
}
