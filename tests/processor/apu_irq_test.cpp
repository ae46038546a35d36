// The APU services built directly: the interrupt line mask under both policies, the debug flag, and the
// refusal of more lines than the mask has bits.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <systemc>
#include <vector>

#include "cpp/arm_parvex_services.h"
#include "include/parvex/TLMuTag.h"
#include "tests/support/config_index.h"
#include "tests/support/processor_peer.h"
#include "tests/support/recording_slave.h"
#include "tests/support/temp_dir.h"

using processor_peer::json;
using processor_peer::peer_process;
using sc_core::SC_NS;
using sc_core::sc_time;
using test_support::TempDir;

namespace {

using parvexu::TLMU_IRQ;
using parvexu::TLMU_START_OF_SIMULATION;
using parvexu::TLMU_SYNC;

enum : unsigned { kSourceId = 10 };

// Two interrupt lines driven by a script, the services watching them, the master port on a slave.
struct irq_bench : sc_core::sc_module {
    SC_HAS_PROCESS(irq_bench);

    sc_core::sc_signal<bool> line0{"line0"};
    sc_core::sc_signal<bool> line1{"line1"};
    sc_core::sc_in<bool> in0{"in0"};
    sc_core::sc_in<bool> in1{"in1"};
    sc_core::sc_port<memory_map_if> master{"master"};
    test_support::RecordingSlave slave;
    std::unique_ptr<arm_parvex_services> services;

    irq_bench(const sc_core::sc_module_name& name, const std::string& port, interrupt_type policy, bool debug)
        : sc_core::sc_module(name) {
        in0(line0);
        in1(line1);
        master(slave);
        services.reset(new arm_parvex_services("arm_parvex_services", kSourceId, "127.0.0.1", port, false,
                                               {&in0, &in1}, &master, "cpu0", policy, debug, false));
        SC_THREAD(drive);
    }

    void drive() {
        const std::pair<sc_core::sc_signal<bool>*, bool> steps[] = {
            {&line0, true}, {&line1, true}, {&line0, false}, {&line1, false}};
        for (const auto& step : steps) {
            wait(100, SC_NS);
            step.first->write(step.second);
        }
        // Up and down again within one delta cycle: the signal never changes.
        wait(100, SC_NS);
        line0.write(true);
        line0.write(false);
    }
};

struct irq_case {
    const char* name;
    interrupt_type policy;
    std::vector<std::string> masks;  // the TLMU_IRQ data the peer receives, in order
};

// Names the case in test listings.
void PrintTo(const irq_case& c, std::ostream* os) { *os << c.name; }

class InterruptLines : public testing::TestWithParam<irq_case> {};

}  // namespace

// The full mask goes to the peer, bit i for line i: on every change with interrupt_on_change, only when a
// line rose with interrupt_on_rise (a falling line updates the mask silently). The messages go out during the
// peer's sync, which the peer answers only afterwards.
TEST_P(InterruptLines, SendTheMaskPerPolicy) {
    const irq_case& c = GetParam();
    TempDir dir;
    peer_process peer(dir, R"([{"op": "sync", "ns": 1000, "expect": {"tag": 2}}, {"op": "close"}])");
    {
        irq_bench bench("bench", peer.port(), c.policy, false);
        sc_core::sc_start();
        EXPECT_EQ(sc_core::sc_time_stamp(), sc_time(1000, SC_NS));
    }
    const auto& r = peer.wait();
    EXPECT_TRUE(r.exited && r.exit_status == 0) << processor_peer::describe(r);

    const std::vector<json> log = peer.log();
    std::vector<std::string> masks;
    for (const json& e : processor_peer::messages(log, "in", "request", TLMU_IRQ)) {
        masks.push_back(e.value("data", ""));
        EXPECT_EQ(e.value("command", ""), "READ");
        EXPECT_EQ(e.value("address", -1), 0);
    }
    EXPECT_EQ(masks, c.masks);
    EXPECT_LT(processor_peer::last_index(log, "in", "request", TLMU_IRQ),
              processor_peer::first_index(log, "in", "response", TLMU_SYNC));
}

INSTANTIATE_TEST_SUITE_P(ArmParvexServices, InterruptLines,
                         testing::Values(irq_case{"on_change",
                                                  interrupt_on_change,
                                                  {"01000000", "03000000", "02000000", "00000000"}},
                                         irq_case{"on_rise", interrupt_on_rise, {"01000000", "03000000"}}),
                         [](const testing::TestParamInfo<irq_case>& info) { return info.param.name; });

// With the debug flag the debug-ready file is created when the simulation starts, without any request. The
// processor name is the configuration key's stem.
TEST(ArmParvexServices, DebugFlagCreatesTheFileAtStart) {
    TempDir dir;
    dir.write("debug.json", "{\"debug_ready_file\": \"" + dir.file("ready") + "\"}");
    test_support::ConfigIndex index;
    index.add("processor_debugging", "cpu0.debug", dir.file("debug.json"),
              test_support::schema_path("ProcessorDebugging.avsc"));
    index.install();
    peer_process peer(dir, R"([{"op": "wait", "tag": 4}, {"op": "close"}])");
    {
        irq_bench bench("bench", peer.port(), interrupt_on_change, true);
        EXPECT_FALSE(dir.exists("ready"));
        sc_core::sc_start();
    }
    const auto& r = peer.wait();
    EXPECT_TRUE(r.exited && r.exit_status == 0) << processor_peer::describe(r);
    EXPECT_TRUE(dir.exists("ready"));
}

// The mask has 32 bits: a 33rd line is refused before any connection is attempted.
TEST(ArmParvexServices, RefusesMoreThan32Lines) {
    struct holder : sc_core::sc_module {
        sc_core::sc_in<bool> in{"in"};
        sc_core::sc_port<memory_map_if> master{"master"};
        explicit holder(const sc_core::sc_module_name& name) : sc_core::sc_module(name) {}
    } ports("ports");
    const std::vector<sc_core::sc_in<bool>*> lines(33, &ports.in);
    EXPECT_THROW(arm_parvex_services("arm_parvex_services", kSourceId, "127.0.0.1", "1", false, lines,
                                     &ports.master, "cpu0", interrupt_on_change, false, false),
                 std::invalid_argument);
}
