// The processor FIFO adapter: which port each address reaches and what the FIFO side receives, the bounds
// of its 32 windows, and the payload check.
#include "cpp/processor_fifo_adapter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <systemc>
#include <tlm>

#include "cpp/processor_fifo_adapter_services.h"
#include "tests/fifo/fifo_records.h"
#include "tests/support/config_index.h"
#include "tests/support/print_capture.h"
#include "tests/support/recording_slave.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_bench.h"
#include "tests/support/test_bus_master.h"
#include "tests/support/text.h"

namespace {

using sc_core::SC_NS;
using sc_core::sc_time;

// A window spans 16 bytes, so its number is the offset from this base divided by 0x10: offset 0x4C
// falls in window 4 and 0x1FC in window 31.
constexpr uint32_t kBase = 0xA4000000;
// The first two parts come from the module names given in this test, "bench" and "adapter";
// renaming either changes the reports that test_bounds() compares.
const char* const kServices = "bench.adapter.adapter_services";

class adapter_bench : public test_support::TestBench {
public:
    test_support::TestBusMaster master;

    explicit adapter_bench(const sc_core::sc_module_name& name)
        : TestBench(name), master("master"), m_adapter("adapter") {
        master.port(m_adapter.bus_export);
        m_adapter.fifo_ports[0](m_slaves[0]);
        m_adapter.fifo_ports[4](m_slaves[1]);
        m_adapter.fifo_ports[31](m_slaves[2]);
        // Gives the slaves different behaviour, so that a result also shows which one answered:
        // slave 1 turns the caller's 3 ns into 10 ns, and slave 2 returns an error.
        m_slaves[1].added_delay = sc_time(7, SC_NS);
        m_slaves[2].status = tlm::TLM_GENERIC_ERROR_RESPONSE;
        add_test("routing", &adapter_bench::test_routing);
        add_test("outside the windows", &adapter_bench::test_bounds);
        add_test("unbound window", &adapter_bench::test_unbound_window);
    }

private:
    // Drops recorded accesses and captured text so that a case sees its own effects alone. The
    // expected 10 ns and error status rely on the slaves' added_delay and status outliving this
    // call.
    void clear() {
        for (auto& s : m_slaves) s.clear();
        m_capture.clear();
    }

    // Gives the index of the slave that recorded an access, or -1 when none did; if several did,
    // the highest index is returned.
    int slave_called() const {
        int called = -1;
        for (int i = 0; i < 3; ++i) {
            if (!m_slaves[i].accesses().empty()) called = i;
        }
        return called;
    }

    void test_routing() {
        struct Case {
            const char* what;
            tlm::tlm_command command;
            uint32_t address;
            int slave;  // index in m_slaves
            uint64_t forwarded;
            tlm::tlm_command forwarded_command;
            tlm::tlm_response_status status;
            sc_time delay;  // returned
        };
        const sc_time three(3, SC_NS), ten(10, SC_NS);
        const Case cases[] = {
            {"base: window 0", tlm::TLM_READ_COMMAND, kBase, 0, 0x0, tlm::TLM_READ_COMMAND,
             tlm::TLM_OK_RESPONSE, three},
            {"window 4, its FIFO_DATA", tlm::TLM_WRITE_COMMAND, kBase + 0x40, 1, 0x40, tlm::TLM_WRITE_COMMAND,
             tlm::TLM_OK_RESPONSE, ten},
            {"window 4, offset 0xC; ignore forwarded as read", tlm::TLM_IGNORE_COMMAND, kBase + 0x4C, 1, 0x4C,
             tlm::TLM_READ_COMMAND, tlm::TLM_OK_RESPONSE, ten},
            {"window 31, offset 0xC; the FIFO side's status comes back", tlm::TLM_READ_COMMAND, kBase + 0x1FC,
             2, 0x1FC, tlm::TLM_READ_COMMAND, tlm::TLM_GENERIC_ERROR_RESPONSE, three},
        };
        for (const Case& c : cases) {
            clear();
            // Preloads the target word: a read must return it and a write must replace it, so a
            // write that did not arrive would still show 0x600DF00D.
            m_slaves[c.slave].poke32(c.forwarded, 0x600DF00D);
            test_support::BusAccess access;
            access.command = c.command;
            access.address = c.address;
            // Little-endian bytes of 0x12345678, the word the write case expects to find in the
            // slave.
            access.data = {0x78, 0x56, 0x34, 0x12};
            // The source id and the debug mark are set here because the checks below look for
            // their absence on the FIFO side.
            access.source_id = 10;
            access.debug = true;
            access.delay = three;
            const test_support::BusResult r = master.transact(access);
            EXPECT_EQ(slave_called(), c.slave) << c.what;
            // Has to be fatal, because the next line takes element 0 of the list.
            ASSERT_EQ(m_slaves[c.slave].accesses().size(), 1u) << c.what;
            const test_support::SlaveAccess& seen = m_slaves[c.slave].accesses()[0];
            EXPECT_EQ(seen.address, c.forwarded) << c.what;
            EXPECT_EQ(seen.command, c.forwarded_command) << c.what;
            EXPECT_EQ(seen.length, 4u) << c.what;
            EXPECT_EQ(seen.delay, three) << c.what << ": the caller's delay is handed on";
            EXPECT_EQ(seen.source_id, 0xFFFFFFFFu) << c.what << ": no extension travels";
            EXPECT_FALSE(seen.debug) << c.what << ": the debug mark is stripped";
            EXPECT_EQ(r.status, c.status) << c.what;
            EXPECT_EQ(r.delay, c.delay) << c.what << ": what the FIFO side added comes back";
            // The window 31 case is left out here: its read ends in an error status, so the
            // returned word is not checked.
            if (c.status == tlm::TLM_OK_RESPONSE && c.forwarded_command == tlm::TLM_READ_COMMAND) {
                EXPECT_EQ(r.word(), 0x600DF00Du) << c.what << ": data read in place";
            }
            if (c.forwarded_command == tlm::TLM_WRITE_COMMAND) {
                EXPECT_EQ(m_slaves[c.slave].peek32(c.forwarded), 0x12345678u) << c.what;
            }
            EXPECT_EQ(m_capture.text(), "") << c.what;
        }
    }

    // Only 32 windows exist although the configured range is 4 KiB; nothing past them (or below the base)
    // reaches a port. A payload the registers cannot take is refused before any window is computed.
    void test_bounds() {
        struct Case {
            const char* what;
            uint32_t address;
            unsigned int length;
            tlm::tlm_response_status status;
            std::string report;
        };
        const std::string outside =
            test_support::error_header(kServices, "cpp/processor_fifo_adapter_services",
                                       processor_fifo_adapter_services::report_lines::outside_windows);
        const Case cases[] = {
            {"window 32", kBase + 0x200, 4, tlm::TLM_ADDRESS_ERROR_RESPONSE,
             outside +
                 "Received an access to address 0XA4000200 outside the 32 FIFO windows (window 32)\n\n"},
            {"end of the range", kBase + 0xFFC, 4, tlm::TLM_ADDRESS_ERROR_RESPONSE,
             outside +
                 "Received an access to address 0XA4000FFC outside the 32 FIFO windows (window 255)\n\n"},
            {"below the base", kBase - 4, 4, tlm::TLM_ADDRESS_ERROR_RESPONSE,
             outside + "Received an access to address 0XA3FFFFFC outside the 32 FIFO windows (window "
                       "268435455)\n\n"},
            {"2-byte access", kBase + 0x40, 2, tlm::TLM_BURST_ERROR_RESPONSE,
             test_support::error_header(kServices, "cpp/tlm_helper", 29) +
                 "Data length [0X2] at address [0XA4000040] cannot be accepted because it must be equal to "
                 "4.\n\n"},
        };
        for (const Case& c : cases) {
            clear();
            const test_support::BusResult r = master.read(c.address, c.length);
            EXPECT_EQ(r.status, c.status) << c.what;
            EXPECT_EQ(slave_called(), -1) << c.what;
            EXPECT_EQ(m_capture.text(), c.report) << c.what;
        }
    }

    // A window whose port the netlist left unbound reaches the memory-map terminator.
    void test_unbound_window() {
        clear();
        // Offset 0x20 lies in window 2, which is inside the valid range but has no slave bound in
        // the constructor.
        const test_support::BusResult r = master.read(kBase + 0x20);
        EXPECT_EQ(r.status, tlm::TLM_GENERIC_ERROR_RESPONSE);
        EXPECT_NE(m_capture.text().find("terminator access"), std::string::npos) << m_capture.text();
    }

    processor_fifo_adapter m_adapter;
    test_support::RecordingSlave m_slaves[3];
    test_support::PrintCapture m_capture;
};

}  // namespace

TEST(ProcessorFifoAdapter, Windows) {
    test_support::TempDir dir;
    dir.write("adapter.json", fifo_records::fifo_adapter({0, 4, 31}));
    test_support::ConfigIndex index;
    index.add("processor_fifo_adapters", "adapter", dir.file("adapter.json"),
              test_support::schema_path("ProcessorFifoAdapter.avsc"));
    index.add_address_range(dir, "adapter_range", kBase, kBase + 0xFFF);
    // The adapter is built inside adapter_bench, so its record and address range have to be
    // installed before the bench is constructed.
    index.install();
    adapter_bench bench("bench");
    bench.run();
}
