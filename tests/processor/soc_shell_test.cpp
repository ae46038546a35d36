// The processing-system shell and the DDR placeholder: the SoC's accesses to DDR go to the processor
// simulator's memory through the APU, and the shell's unbound interrupt inputs are held low with a warning.
#include <gtest/gtest.h>

#include <string>
#include <systemc>
#include <vector>

#include "cpp/ddr.h"
#include "cpp/zynq_ultrascale.h"
#include "cpp/zynq_ultrascale_apu.h"
#include "include/parvex/TLMuTag.h"
#include "tests/support/print_capture.h"
#include "tests/support/processor_peer.h"
#include "tests/support/recording_slave.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_bus_master.h"

using processor_peer::json;
using processor_peer::peer_process;
using sc_core::SC_NS;
using sc_core::sc_time;
using test_support::BusAccess;
using test_support::TempDir;

namespace {

using parvexu::TLMU_BUS_ACCESS;

enum : unsigned { kSourceId = 10 };

bool contains(const std::string& text, const std::string& what) {
    return text.find(what) != std::string::npos;
}

BusAccess access(tlm::tlm_command command, uint64_t address, std::vector<unsigned char> data, double at_ns) {
    BusAccess a;
    a.command = command;
    a.address = address;
    a.data = std::move(data);
    a.length = 4;
    a.at = sc_time(at_ns, SC_NS);
    return a;
}

}  // namespace

// A master on the DDR placeholder reads and writes the peer's memory at the addresses it gives, in no
// simulated time; the peer's faulty answers reach it as the payload's status (a reply longer than the read:
// burst error, data unchanged; ERROR: generic error). The shell warns for both unbound interrupt inputs,
// spi0 first, and the APU's input reads the held-low line through spi0.
TEST(SocShell, DdrAccessesGoToThePeersMemory) {
    TempDir dir;
    peer_process peer(dir, R"([
        {"op": "poke", "address": "0x10000100", "data": "bebafeca"},
        {"op": "sync", "ns": 1000},
        {"op": "faults", "length_delta": 4, "tags": [0]},
        {"op": "sync", "ns": 1000},
        {"op": "faults", "length_delta": 0, "answer_error": true},
        {"op": "sync", "ns": 1000},
        {"op": "close"}])");
    test_support::PrintCapture capture;
    {
        zynq_ultrascale_apu apu("zynq_ultrascale_apu0", kSourceId, "127.0.0.1", peer.port(), false, false);
        ddr soc_ddr("soc_ddr");
        zynq_ultrascale shell("zynq_ultrascale0", &apu, nullptr, &soc_ddr);
        apu.irq_in(shell.spi0);
        test_support::RecordingSlave slave;
        apu.axi_master(slave);
        // The platform binds these toward the interconnects.
        test_support::RecordingSlave logic_side;
        shell.axi_hpm0(logic_side);
        for (auto& entry : shell.slave_exports) entry(logic_side);
        test_support::TestBusMaster master("master");
        master.port(soc_ddr.axi_slave);
        master.script = {
            access(tlm::TLM_WRITE_COMMAND, 0x10000000, {0xEF, 0xBE, 0xAD, 0xDE}, 100),
            access(tlm::TLM_READ_COMMAND, 0x10000000, {}, 200),
            access(tlm::TLM_READ_COMMAND, 0x10000100, {}, 300),
            access(tlm::TLM_READ_COMMAND, 0x10000000, {}, 1100),
            access(tlm::TLM_WRITE_COMMAND, 0x10000000, {1, 2, 3, 4}, 2100),
        };
        sc_core::sc_start();
        EXPECT_EQ(sc_core::sc_time_stamp(), sc_time(3000, SC_NS));
        EXPECT_FALSE(apu.irq_in.read());

        struct Expected {
            tlm::tlm_response_status status;
            std::vector<unsigned char> data;
        };
        const Expected expected[] = {{tlm::TLM_OK_RESPONSE, {0xEF, 0xBE, 0xAD, 0xDE}},
                                     {tlm::TLM_OK_RESPONSE, {0xEF, 0xBE, 0xAD, 0xDE}},
                                     {tlm::TLM_OK_RESPONSE, {0xBE, 0xBA, 0xFE, 0xCA}},
                                     {tlm::TLM_BURST_ERROR_RESPONSE, {0, 0, 0, 0}},
                                     {tlm::TLM_GENERIC_ERROR_RESPONSE, {1, 2, 3, 4}}};
        const auto& results = master.results();
        ASSERT_EQ(results.size(), 5u);
        for (size_t i = 0; i < results.size(); ++i) {
            SCOPED_TRACE("access " + std::to_string(i));
            EXPECT_EQ(results[i].status, expected[i].status);
            EXPECT_EQ(results[i].data, expected[i].data);
            EXPECT_EQ(results[i].delay, sc_core::SC_ZERO_TIME);
            EXPECT_EQ(results[i].end, results[i].start);
        }
    }
    const auto& r = peer.wait();
    EXPECT_TRUE(r.exited && r.exit_status == 0) << processor_peer::describe(r);

    const std::vector<json> accesses = processor_peer::messages(peer.log(), "in", "request", TLMU_BUS_ACCESS);
    ASSERT_EQ(accesses.size(), 5u);
    EXPECT_EQ(accesses[0].value("command", ""), "WRITE");
    EXPECT_EQ(accesses[0].value("address", 0), 0x10000000);
    EXPECT_EQ(accesses[0].value("data", ""), "efbeadde");
    EXPECT_EQ(accesses[0].value("byte_enable", "?"), "");
    EXPECT_EQ(accesses[2].value("command", ""), "READ");
    EXPECT_EQ(accesses[2].value("address", 0), 0x10000100);
    EXPECT_EQ(accesses[2].value("data", ""), "00000000");

    const std::string text = capture.text();
    const std::string spi0 =
        "\nOmbrixLib Warning: [zynq_ultrascale0]\nspi0 will be connected with a termination connector\n";
    const std::string spi1 =
        "\nOmbrixLib Warning: [zynq_ultrascale0]\nspi1 will be connected with a termination connector\n";
    ASSERT_TRUE(contains(text, spi0)) << text;
    ASSERT_TRUE(contains(text, spi1)) << text;
    EXPECT_LT(text.find(spi0), text.find(spi1));
}
