// The FIFO bus register adapters: both register maps with every refusal and its report, the enable bit, the
// verbose traces and the fallback of an unbound FIFO port.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <systemc>
#include <tlm>
#include <vector>

#include "cpp/FIFO.h"
#include "cpp/fifo_read_interconnect_adapter.h"
#include "cpp/fifo_write_interconnect_adapter.h"
#include "cpp/generic_fifo.h"
#include "tests/support/print_capture.h"
#include "tests/support/test_bench.h"
#include "tests/support/test_bus_master.h"

namespace {

using sc_core::SC_NS;
using sc_core::sc_time;

// Sends single bus accesses to the read-side and write-side register adapters of a FIFO and
// compares the response and the printed text with expected values. A table row goes through
// check() to issue(), which clears the captured text and performs the access. One adapter pair
// runs without traces, one with them, and one has unbound FIFO ports. FIFO contents, thresholds
// and enables carry over between rows and tests, so both depend on their order.
enum : uint32_t {
    FIFO_DATA = 0x0,
    FIFO_USED = 0x4,
    FIFO_FREE = 0x4,
    FIFO_THRESHOLD = 0x8,
    FIFO_IRQ_ENABLE = 0xC
};

const char* const kReadSource = "cpp/fifo_read_interconnect_adapter_services";
const char* const kWriteSource = "cpp/fifo_write_interconnect_adapter_services";
// These names start with the module name the TEST below gives the bench, so renaming the bench or
// an adapter breaks the expected reports.
const char* const kReadServices = "bench.radapter.radapter_services";
const char* const kWriteServices = "bench.wadapter.wadapter_services";

// Rebuilds a report for exact comparison, line number included. It adds a line end after the
// message, so a message that already ends in one gives a report with an empty last line.
std::string error(const std::string& name, const std::string& source, int line, const std::string& message) {
    return "\nOmbrixLib Error  : [" + name + "](" + source + ":" + std::to_string(line) + ")\n" + message +
           "\n";
}

std::string verbose(const std::string& name, const std::string& message) {
    return "\nOmbrixLib Verbose: [" + name + "]\n" + message + "\n";
}

// The # flag adds 0X to nonzero values only: 0xC becomes 0XC but 0 stays 0, which is why some
// expected reports say "address 0". The longest result, 0XFFFFFFFF, fits the buffer.
std::string hex(uint32_t value) {
    char text[16];
    snprintf(text, sizeof text, "%#X", value);
    return text;
}

// An offset alone does not identify a register: 0x4 is FIFO_USED on the read side and FIFO_FREE on
// the write side.
enum Side { READ_SIDE, WRITE_SIDE };

// One access and its expected outcome. Rows are filled by position and may stop early; the
// defaults then ask for a 4-byte access that succeeds and prints nothing. A new field belongs at
// the end, otherwise the values of existing rows shift.
struct Row {
    std::string what;
    Side side;
    tlm::tlm_command command;
    uint32_t address;
    uint32_t value = 0;  // written word
    unsigned int length = 4;
    bool byte_enables = false;
    bool debug = false;
    tlm::tlm_response_status status = tlm::TLM_OK_RESPONSE;
    // Wider than the bus word so that -1 stays apart from real data: one row expects the word
    // 0xFFFFFFFF.
    int64_t word = -1;        // expected word after a read (-1: not checked)
    std::string report = {};  // everything printed
};

// In the first two pairs the read and the write adapter share one FIFO, so words pushed on one
// side can be popped on the other. The verbose pair has a FIFO of its own and leaves the state of
// the first pair alone.
class adapters_bench : public test_support::TestBench {
public:
    test_support::TestBusMaster rmaster, wmaster, vrmaster, vwmaster, urmaster, uwmaster;

    // Members are constructed in declaration order, so each storage exists before the FIFO that
    // receives its address. Of the two adapters without a FIFO, just the read one is verbose.
    explicit adapters_bench(const sc_core::sc_module_name& name)
        : TestBench(name),
          rmaster("rmaster"),
          wmaster("wmaster"),
          vrmaster("vrmaster"),
          vwmaster("vwmaster"),
          urmaster("urmaster"),
          uwmaster("uwmaster"),
          m_storage(4),
          m_fifo("fifo", &m_storage, 1, 0, sc_time(10, SC_NS), sc_time(10, SC_NS),
                 FIFODefinitions::LEVEL_TRIGGER, FIFODefinitions::LEVEL_TRIGGER, false),
          m_radapter("radapter", false),
          m_wadapter("wadapter", false),
          m_vstorage(4),
          m_vfifo("vfifo", &m_vstorage, 2, 0, sc_time(10, SC_NS), sc_time(10, SC_NS),
                  FIFODefinitions::LEVEL_TRIGGER, FIFODefinitions::LEVEL_TRIGGER, false),
          m_vradapter("vradapter", true),
          m_vwadapter("vwadapter", true),
          m_uradapter("uradapter", true),
          m_uwadapter("uwadapter", false) {
        m_fifo.irq_has_data(m_has_data);
        m_fifo.irq_has_room(m_has_room);
        // The FIFO offers both a read and a write interface; the cast names the one this port is
        // to use.
        m_radapter.fifo_interface(static_cast<fifo_read_if&>(m_fifo));
        m_wadapter.fifo_interface(static_cast<fifo_write_if&>(m_fifo));
        rmaster.port(m_radapter.bus_export);
        wmaster.port(m_wadapter.bus_export);
        m_vfifo.irq_has_data(m_vhas_data);
        m_vfifo.irq_has_room(m_vhas_room);
        m_vradapter.fifo_interface(static_cast<fifo_read_if&>(m_vfifo));
        m_vwadapter.fifo_interface(static_cast<fifo_write_if&>(m_vfifo));
        vrmaster.port(m_vradapter.bus_export);
        vwmaster.port(m_vwadapter.bus_export);
        // The FIFO ports of these two stay unbound.
        urmaster.port(m_uradapter.bus_export);
        uwmaster.port(m_uwadapter.bus_export);
        // The order matters. The elaboration test needs the text printed before the first access,
        // which issue() clears. The register map test needs an empty FIFO and leaves one word
        // behind, and the interrupt test counts on that word.
        add_test("elaboration", &adapters_bench::test_elaboration);
        add_test("register map", &adapters_bench::test_register_map);
        add_test("interrupt enable", &adapters_bench::test_interrupt_enable);
        add_test("verbose", &adapters_bench::test_verbose);
        add_test("unbound fifo port", &adapters_bench::test_unbound);
    }

    // Declared ahead of the adapters, so it is constructed before them and exists when they start
    // to print.
    test_support::PrintCapture capture;

private:
    // Performs the access of one row; the text it prints stays in capture until the next call.
    test_support::BusResult issue(test_support::TestBusMaster& master, const Row& row) {
        // A word written in a delta cycle is readable only after it: let time pass between accesses.
        wait(1, SC_NS);
        capture.clear();
        test_support::BusAccess access;
        access.command = row.command;
        access.address = row.address;
        access.length = row.length;
        access.data.resize(row.length, 0);
        // Least significant byte first: 0x80000002 is sent as 02 00 00 80. The second bound keeps
        // a 2-byte access inside its buffer, and in an 8-byte access the upper four bytes stay 0
        // from the resize.
        for (unsigned int i = 0; i < 4 && i < row.length; ++i) access.data[i] = (row.value >> (8 * i)) & 0xFF;
        // All bytes are enabled, so a refusal comes from the presence of byte enables and not from
        // a masked byte.
        if (row.byte_enables) access.byte_enables.assign(row.length, 0xFF);
        access.debug = row.debug;
        return master.transact(access);
    }

    // The text must match exactly, so an unexpected message fails a row just as a missing one
    // does.
    void check(test_support::TestBusMaster& master, const Row& row) {
        const test_support::BusResult result = issue(master, row);
        EXPECT_EQ(result.status, row.status) << row.what;
        if (row.word >= 0) {
            EXPECT_EQ(result.word(), static_cast<uint32_t>(row.word)) << row.what;
        }
        EXPECT_EQ(capture.text(), row.report) << row.what;
        EXPECT_EQ(result.delay, sc_core::SC_ZERO_TIME) << row.what << ": nothing is annotated";
    }

    void run_rows(const std::vector<Row>& rows) {
        for (const Row& row : rows) check(row.side == READ_SIDE ? rmaster : wmaster, row);
    }

    // Checks the text collected since the bench was built, so it must run before the first
    // issue().
    void test_elaboration() {
        // Only the verbose adapter announces its fallback.
        EXPECT_EQ(capture.text(),
                  verbose("bench.uradapter.uradapter_services",
                          "bench.uradapter.fifo_interface will be connected with a termination "
                          "connector\n"));
    }

    // Takes one FIFO through a fixed history: empty, filled with 0xA1 to 0xA4, refused when full,
    // then popped down to the single word 0xA4. A new row that pushes or pops changes the counts
    // expected by later rows and by test_interrupt_enable.
    void test_register_map() {
        const tlm::tlm_command R = tlm::TLM_READ_COMMAND, W = tlm::TLM_WRITE_COMMAND;
        const auto generic = tlm::TLM_GENERIC_ERROR_RESPONSE;
        std::vector<Row> rows = {
            {"pop from the empty FIFO", READ_SIDE, R, FIFO_DATA, 0, 4, false, false, generic, -1,
             error(kReadServices, kReadSource, 50,
                   "Received an invalid read request to address 0: FIFO is empty\n")},
            {"the refused pop left the FIFO empty", READ_SIDE, R, FIFO_USED, 0, 4, false, false,
             tlm::TLM_OK_RESPONSE, 0},
            {"free room of the empty 4-word FIFO", WRITE_SIDE, R, FIFO_FREE, 0, 4, false, false,
             tlm::TLM_OK_RESPONSE, 4},
        };
        // Four distinct words fill the FIFO exactly, and popping 0xA1, 0xA2 and 0xA3 later shows
        // that their order is kept.
        for (uint32_t v = 0xA1; v <= 0xA4; ++v)
            rows.push_back({"push " + hex(v), WRITE_SIDE, W, FIFO_DATA, v});
        // These rows start from the full FIFO left by the loop above. Some addresses carry extra
        // high bits, such as 0x18 for FIFO_THRESHOLD. The length refusal prints the full address
        // 0X20, while the register refusals print just the low four bits.
        const std::vector<Row> more = {
            {"push into the full FIFO", WRITE_SIDE, W, FIFO_DATA, 0xA5, 4, false, false, generic, -1,
             error(kWriteServices, kWriteSource, 82,
                   "Received an invalid write request to address 0: FIFO is full\n")},
            {"words waiting", READ_SIDE, R, FIFO_USED, 0, 4, false, false, tlm::TLM_OK_RESPONSE, 4},
            {"no room", WRITE_SIDE, R, FIFO_FREE, 0, 4, false, false, tlm::TLM_OK_RESPONSE, 0},
            {"pop the oldest", READ_SIDE, R, FIFO_DATA, 0, 4, false, false, tlm::TLM_OK_RESPONSE, 0xA1},
            {"0x10 is FIFO_DATA: only the low four bits count", READ_SIDE, R, 0x10, 0, 4, false, false,
             tlm::TLM_OK_RESPONSE, 0xA2},
            {"a debug read pops too", READ_SIDE, R, FIFO_DATA, 0, 4, false, true, tlm::TLM_OK_RESPONSE, 0xA3},
            {"an ignore command is a read", READ_SIDE, tlm::TLM_IGNORE_COMMAND, FIFO_USED, 0, 4, false, false,
             tlm::TLM_OK_RESPONSE, 1},
            {"8-byte read refused before any pop", READ_SIDE, R, FIFO_DATA, 0, 8, false, false,
             tlm::TLM_BURST_ERROR_RESPONSE, -1,
             error(kReadServices, "cpp/tlm_helper", 29,
                   "Data length [0X8] at address [0] cannot be accepted because it must be equal to 4.\n")},
            {"byte enables refused before any pop", READ_SIDE, R, FIFO_DATA, 0, 4, true, false,
             tlm::TLM_BYTE_ENABLE_ERROR_RESPONSE, -1,
             error(kReadServices, "cpp/tlm_helper", 35,
                   "Command cannot be executed because this slave does not accept byte enables.\n")},
            {"2-byte push refused", WRITE_SIDE, W, 0x20, 0xB0, 2, false, false, tlm::TLM_BURST_ERROR_RESPONSE,
             -1,
             error(
                 kWriteServices, "cpp/tlm_helper", 29,
                 "Data length [0X2] at address [0X20] cannot be accepted because it must be equal to 4.\n")},
            {"the refused accesses moved no word", READ_SIDE, R, FIFO_USED, 0, 4, false, false,
             tlm::TLM_OK_RESPONSE, 1},
            {"write FIFO_DATA on the read side", READ_SIDE, W, FIFO_DATA, 1, 4, false, false, generic, -1,
             error(kReadServices, kReadSource, 83, "Trying to write into a read-only register 0\n")},
            {"write FIFO_USED", READ_SIDE, W, FIFO_USED, 1, 4, false, false, generic, -1,
             error(kReadServices, kReadSource, 87, "Trying to write into a read-only register 0X4\n")},
            {"read FIFO_IRQ_ENABLE on the read side", READ_SIDE, R, FIFO_IRQ_ENABLE, 0, 4, false, false,
             generic, -1,
             error(kReadServices, kReadSource, 63, "Trying to read into a write-only register 0XC\n")},
            {"read FIFO_DATA on the write side", WRITE_SIDE, R, FIFO_DATA, 0, 4, false, false, generic, -1,
             error(kWriteServices, kWriteSource, 44, "Trying to read into a write-only register 0\n")},
            {"read FIFO_IRQ_ENABLE on the write side", WRITE_SIDE, R, FIFO_IRQ_ENABLE, 0, 4, false, false,
             generic, -1,
             error(kWriteServices, kWriteSource, 56, "Trying to read into a write-only register 0XC\n")},
            {"write FIFO_FREE", WRITE_SIDE, W, FIFO_FREE, 1, 4, false, false, generic, -1,
             error(kWriteServices, kWriteSource, 87, "Trying to write into a read-only register 0X4\n")},
            {"read-side threshold", READ_SIDE, W, FIFO_THRESHOLD, 3},
            {"read-side threshold reads back", READ_SIDE, R, FIFO_THRESHOLD, 0, 4, false, false,
             tlm::TLM_OK_RESPONSE, 3},
            {"write-side threshold untouched", WRITE_SIDE, R, FIFO_THRESHOLD, 0, 4, false, false,
             tlm::TLM_OK_RESPONSE, 0xFFFFFFFF},
            {"write-side threshold", WRITE_SIDE, W, 0x18, 0x80000002},
            {"write-side threshold reads back unchanged", WRITE_SIDE, R, FIFO_THRESHOLD, 0, 4, false, false,
             tlm::TLM_OK_RESPONSE, 0x80000002},
            {"read-side threshold kept", READ_SIDE, R, FIFO_THRESHOLD, 0, 4, false, false,
             tlm::TLM_OK_RESPONSE, 3},
        };
        rows.insert(rows.end(), more.begin(), more.end());
        // Every offset that names no register, both commands, both sides.
        for (uint32_t offset = 0; offset < 16; ++offset) {
            // Multiples of 4 are the four registers, covered above; the other 12 offsets give 48
            // rows.
            if (offset % 4 == 0) continue;
            // The report names the offset without the high bits: a read at 0x101 is reported as
            // 0X1.
            rows.push_back({"read " + hex(offset), READ_SIDE, R, 0x100 + offset, 0, 4, false, false, generic,
                            -1,
                            error(kReadServices, kReadSource, 67,
                                  "Invalid read request to register address " + hex(offset) + "\n")});
            rows.push_back({"write " + hex(offset), READ_SIDE, W, offset, 1, 4, false, false, generic, -1,
                            error(kReadServices, kReadSource, 104,
                                  "Invalid write request to register address " + hex(offset) + "\n")});
            rows.push_back({"read " + hex(offset), WRITE_SIDE, R, offset, 0, 4, false, false, generic, -1,
                            error(kWriteServices, kWriteSource, 60,
                                  "Invalid read request to register address " + hex(offset) + "\n")});
            rows.push_back({"write " + hex(offset), WRITE_SIDE, W, 0x30 + offset, 1, 4, false, false, generic,
                            -1,
                            error(kWriteServices, kWriteSource, 99,
                                  "Invalid write request to register address " + hex(offset) + "\n")});
        }
        run_rows(rows);
    }

    // Bit 0 of FIFO_IRQ_ENABLE is the enable; the level outputs show it. One word is waiting, three slots
    // free.
    void test_interrupt_enable() {
        const tlm::tlm_command W = tlm::TLM_WRITE_COMMAND;
        struct Step {
            Side side;
            uint32_t address;
            uint32_t value;
            bool has_data;
            bool has_room;
        };
        // The waiting word meets read threshold 1, yet the output rises only with the enable.
        // Value 2 has bit 0 clear and disables, 3 enables again. Write threshold 3 is met by the 4
        // - 1 = 3 free slots, so that output follows its enable as well.
        const Step steps[] = {
            {READ_SIDE, FIFO_THRESHOLD, 1, false, false},
            {READ_SIDE, FIFO_IRQ_ENABLE, 1, true, false},
            {READ_SIDE, FIFO_IRQ_ENABLE, 2, false, false},
            {READ_SIDE, FIFO_IRQ_ENABLE, 3, true, false},
            {WRITE_SIDE, FIFO_THRESHOLD, 3, true, false},
            {WRITE_SIDE, FIFO_IRQ_ENABLE, 0xFFFFFFFF, true, true},
            {WRITE_SIDE, FIFO_IRQ_ENABLE, 0, true, false},
        };
        for (const Step& s : steps) {
            const Row row{"enable step", s.side, W, s.address, s.value};
            check(s.side == READ_SIDE ? rmaster : wmaster, row);
            // Two clock periods give the FIFO time to evaluate the change before the outputs are
            // read.
            wait(20, SC_NS);
            const std::string what =
                (s.side == READ_SIDE ? "read side " : "write side ") + hex(s.address) + " = " + hex(s.value);
            EXPECT_EQ(m_has_data.read(), s.has_data) << what;
            EXPECT_EQ(m_has_room.read(), s.has_room) << what;
        }
    }

    // Both adapters of this pair are built with true, but text is expected only for the read-side
    // threshold and for switching the read interrupt on. Clearing bit 0 and the write-side
    // accesses must stay silent.
    void test_verbose() {
        const tlm::tlm_command W = tlm::TLM_WRITE_COMMAND;
        const std::string services = "bench.vradapter.vradapter_services";
        const std::string port = "bench.vradapter.fifo_interface";
        const Row rows[] = {
            {"threshold", READ_SIDE, W, FIFO_THRESHOLD, 5, 4, false, false, tlm::TLM_OK_RESPONSE, -1,
             verbose(services, port + " interrupt threshold set to 5\n")},
            {"enable", READ_SIDE, W, FIFO_IRQ_ENABLE, 1, 4, false, false, tlm::TLM_OK_RESPONSE, -1,
             verbose(services, port + " interrupt enabled\n")},
            {"disable by bit 0 clear", READ_SIDE, W, FIFO_IRQ_ENABLE, 2},
            {"write side: threshold", WRITE_SIDE, W, FIFO_THRESHOLD, 5},
            {"write side: enable", WRITE_SIDE, W, FIFO_IRQ_ENABLE, 1},
        };
        for (const Row& row : rows) check(row.side == READ_SIDE ? vrmaster : vwmaster, row);
    }

    // The terminators answer: their width 0 fails the width check, their used() gives 0.
    void test_unbound() {
        const std::string terminator_read =
            error("fifo_read_if_terminator", "cpp/systemc_terminators", 0, "");
        // Uses issue() instead of check() because the terminator prints text of its own next to
        // the adapter's report, so the test searches for the parts it needs.
        test_support::BusResult r = issue(urmaster, {"", READ_SIDE, tlm::TLM_READ_COMMAND, FIFO_DATA});
        EXPECT_EQ(r.status, tlm::TLM_GENERIC_ERROR_RESPONSE);
        EXPECT_NE(capture.text().find("terminator access"), std::string::npos) << capture.text();
        EXPECT_NE(capture.text().find(error("bench.uradapter.uradapter_services", kReadSource, 45,
                                            "The data word size (4) and fifo width (0) doesn't match\n")),
                  std::string::npos)
            << capture.text();
        r = issue(uwmaster, {"", WRITE_SIDE, tlm::TLM_WRITE_COMMAND, FIFO_DATA, 7});
        EXPECT_EQ(r.status, tlm::TLM_GENERIC_ERROR_RESPONSE);
        EXPECT_NE(capture.text().find(error("bench.uwadapter.uwadapter_services", kWriteSource, 77,
                                            "The data word size (4) and fifo width (0) doesn't match\n")),
                  std::string::npos)
            << capture.text();
        // Reading the free room succeeds despite the width of 0. Since issue() cleared the text,
        // the terminator message found below belongs to this read.
        r = issue(uwmaster, {"", WRITE_SIDE, tlm::TLM_READ_COMMAND, FIFO_FREE});
        EXPECT_EQ(r.status, tlm::TLM_OK_RESPONSE);
        EXPECT_NE(capture.text().find("terminator access"), std::string::npos) << capture.text();
    }

    // Each storage stands before its FIFO, so it is built earlier and destroyed later than the
    // FIFO that was given its address.
    generic_fifo<4u> m_storage;
    FIFO m_fifo;
    fifo_read_interconnect_adapter m_radapter;
    fifo_write_interconnect_adapter m_wadapter;
    generic_fifo<4u> m_vstorage;
    FIFO m_vfifo;
    fifo_read_interconnect_adapter m_vradapter;
    fifo_write_interconnect_adapter m_vwadapter;
    fifo_read_interconnect_adapter m_uradapter;
    fifo_write_interconnect_adapter m_uwadapter;
    sc_core::sc_signal<bool> m_has_data, m_has_room, m_vhas_data, m_vhas_room;
};

}  // namespace

// Runs as one test because the groups build on each other's state within a single simulation.
TEST(FifoAdapters, RegisterMaps) {
    adapters_bench bench("bench");
    bench.run();
}
