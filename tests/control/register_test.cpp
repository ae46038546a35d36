// Register file and register adapter: register n at offset 4n of the adapter's window, refusals of payloads
// that are not one 32-bit word, and the register file's result as the bus status.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <systemc>
#include <tlm>
#include <vector>

#include "cpp/register_adapter.h"
#include "cpp/register_file.h"
#include "cpp/register_read_if.h"
#include "cpp/register_write_if.h"
#include "cpp/systemc_terminators.h"
#include "tests/support/config_index.h"
#include "tests/support/print_capture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_bench.h"
#include "tests/support/test_bus_master.h"

namespace {

using test_support::BusAccess;
using test_support::BusResult;

enum : uint64_t {
    BASE = 0xA4001000,            // register_adapter0
    TERMINATED_BASE = 0xB0000000  // register_adapter1, whose ports lead to the register terminators
};

// Equals the 10.0 ns given to the adapters. It is added to the delay the payload arrives with, so
// 7 ns come back as 17 ns in test_latency().
const sc_core::sc_time kLatency(10, sc_core::SC_NS);

// Lets a byte list stand inside the EXPECT macros: the commas sit within the call's parentheses,
// while bare braces would be split into several macro arguments.
std::vector<unsigned char> bytes(std::initializer_list<unsigned char> list) { return list; }

// One register file serves the whole bench and its contents carry over from test to test. The
// tests therefore keep to separate registers: 0, 1, 9, 30 and 0x3FF for the address map, 2 for the
// latency, 0x10 for the refusals. Register 25 must stay unwritten, or test_uninitialized() finds a
// value instead of the report.
class register_bench : public test_support::TestBench {
public:
    register_file file;
    register_adapter adapter;
    register_adapter terminated;
    test_support::TestBusMaster master;
    test_support::TestBusMaster terminated_master;
    // A hardware module's view of the register file.
    sc_core::sc_port<register_read_if> module_read;
    sc_core::sc_port<register_write_if> module_write;

    explicit register_bench(const sc_core::sc_module_name& name)
        : TestBench(name),
          file("register_file0"),
          adapter("register_adapter0", 10.0, sc_core::SC_NS),
          terminated("register_adapter1", 10.0, sc_core::SC_NS),
          master("master"),
          terminated_master("terminated_master") {
        master.port(adapter.bus_export);
        // The adapter and the bench's own module ports bind to the same two exports, so a value
        // written by one route can be checked by the other.
        adapter.register_read_port(file.register_read_export);
        adapter.register_write_port(file.register_write_export);
        module_read(file.register_read_export);
        module_write(file.register_write_export);
        terminated_master.port(terminated.bus_export);
        // No register file stands behind this adapter; the terminators answer its calls, which
        // gives test_status() a failing register access to follow to the bus.
        terminated.register_read_port(register_read_terminator());
        terminated.register_write_port(register_write_terminator());
        add_test("address map", &register_bench::test_address_map);
        add_test("uninitialized register", &register_bench::test_uninitialized);
        add_test("latency", &register_bench::test_latency);
        add_test("refusals", &register_bench::test_refusals);
        add_test("register file status", &register_bench::test_status);
    }

    // Reads from the register file without passing the adapter, so an adapter that misplaced a
    // word could not hide it by misplacing the read in the same way. The start value is one that
    // no test writes, which exposes a read that returns 0 without storing anything.
    uint32_t module_register(uint32_t id) {
        uint32_t value = 0xDEADBEEF;
        EXPECT_EQ(module_read->RegisterRead(5, id, &value), 0);
        return value;
    }

    // Any byte inside a word reaches that word's register; hardware modules see what the software wrote.
    void test_address_map() {
        struct Case {
            uint64_t write_address;
            uint32_t value;
            uint64_t read_address;
            uint32_t register_id;
        };
        // The register number is the offset divided by 4, rounded down: 0x27 is 39, which gives
        // register 9, and 0xFFC is 4092, which gives 0x3FF, the last word of the 4 KB window.
        const Case cases[] = {
            {BASE + 0x0, 0x11111111, BASE + 0x3, 0},
            {BASE + 0x4, 0x22222222, BASE + 0x4, 1},
            {BASE + 0x24, 0x99999999, BASE + 0x27, 9},
            {BASE + 0xFFC, 0xABCD0123, BASE + 0xFFC, 0x3FF},
        };
        for (const Case& c : cases) {
            EXPECT_EQ(master.write(c.write_address, c.value).status, tlm::TLM_OK_RESPONSE) << c.register_id;
            const BusResult r = master.read(c.read_address);
            EXPECT_EQ(r.status, tlm::TLM_OK_RESPONSE) << c.register_id;
            EXPECT_EQ(r.word(), c.value) << c.register_id;
            EXPECT_EQ(module_register(c.register_id), c.value) << c.register_id;
        }
        // And the other way round.
        const uint32_t value = 0x30303030;
        // Register 30 sits at offset 120, or 0x78.
        EXPECT_EQ(module_write->RegisterWrite(5, 30, &value), 0);
        EXPECT_EQ(master.read(BASE + 30 * 4).word(), value);
    }

    void test_uninitialized() {
        // The register file reports under its short name, without the bench prefix that the
        // adapter's services carry in test_refusals().
        const std::string line =
            "\nOmbrixLib Verbose: [register_file0]\nReading from an uninitialized register (register "
            "id=25)\n\n";
        test_support::PrintCapture capture;
        BusAccess access;
        access.address = BASE + 25 * 4;
        // Nonzero bytes, so that the word 0 afterwards shows the payload was overwritten and not
        // merely left alone.
        access.data = bytes({1, 2, 3, 4});
        BusResult r = master.transact(access);
        EXPECT_EQ(r.status, tlm::TLM_OK_RESPONSE);
        EXPECT_EQ(r.word(), 0u);
        EXPECT_EQ(capture.text(), line);
        // Reading does not create it: the line comes again.
        capture.clear();
        r = master.read(BASE + 25 * 4);
        EXPECT_EQ(r.word(), 0u);
        EXPECT_EQ(capture.text(), line);
    }

    void test_latency() {
        // The read comes first and meets register 2 still unwritten; the missing value costs no
        // extra time.
        for (tlm::tlm_command command : {tlm::TLM_READ_COMMAND, tlm::TLM_WRITE_COMMAND}) {
            BusAccess access;
            access.command = command;
            access.address = BASE + 8;
            access.data = bytes({0, 0, 0, 0});
            access.delay = sc_core::sc_time(7, sc_core::SC_NS);
            const BusResult r = master.transact(access);
            EXPECT_EQ(r.delay, sc_core::sc_time(7, sc_core::SC_NS) + kLatency) << command;
        }
    }

    // A payload that is not exactly one 32-bit word without byte enables is refused with the register
    // slaves' report; no register byte is read or written, and the bus time is still spent.
    void test_refusals() {
        // Gives register 0x10 (0x40 / 4 = 16) a known content, which is read back after every row.
        EXPECT_EQ(master.write(BASE + 0x40, 0x12345678).status, tlm::TLM_OK_RESPONSE);
        const std::string name = "bench.register_adapter0.register_adapter0_services";
        const std::string length_header = "\nOmbrixLib Error  : [" + name + "](cpp/tlm_helper:29)\n";
        const std::string enable_report =
            "\nOmbrixLib Error  : [" + name +
            "](cpp/tlm_helper:35)\nCommand cannot be executed because this slave "
            "does not accept byte enables.\n\n";
        struct Case {
            const char* what;
            tlm::tlm_command command;
            unsigned int length;
            bool byte_enables;
            tlm::tlm_response_status status;
            std::string report;
        };
        // Lengths 8 and 2 lie on either side of the accepted 4. The byte-enabled rows have the
        // right length and every byte enabled, so the presence of enables is the sole ground for
        // refusal.
        const Case cases[] = {
            {"8-byte read", tlm::TLM_READ_COMMAND, 8, false, tlm::TLM_BURST_ERROR_RESPONSE,
             length_header +
                 "Data length [0X8] at address [0XA4001040] cannot be accepted because it must be "
                 "equal to 4.\n\n"},
            {"8-byte write", tlm::TLM_WRITE_COMMAND, 8, false, tlm::TLM_BURST_ERROR_RESPONSE,
             length_header +
                 "Data length [0X8] at address [0XA4001040] cannot be accepted because it must be "
                 "equal to 4.\n\n"},
            {"2-byte read", tlm::TLM_READ_COMMAND, 2, false, tlm::TLM_BURST_ERROR_RESPONSE,
             length_header +
                 "Data length [0X2] at address [0XA4001040] cannot be accepted because it must be "
                 "equal to 4.\n\n"},
            {"2-byte write", tlm::TLM_WRITE_COMMAND, 2, false, tlm::TLM_BURST_ERROR_RESPONSE,
             length_header +
                 "Data length [0X2] at address [0XA4001040] cannot be accepted because it must be "
                 "equal to 4.\n\n"},
            {"byte-enabled read", tlm::TLM_READ_COMMAND, 4, true, tlm::TLM_BYTE_ENABLE_ERROR_RESPONSE,
             enable_report},
            {"byte-enabled write", tlm::TLM_WRITE_COMMAND, 4, true, tlm::TLM_BYTE_ENABLE_ERROR_RESPONSE,
             enable_report},
        };
        for (const Case& c : cases) {
            test_support::PrintCapture capture;
            BusAccess access;
            access.command = c.command;
            access.address = BASE + 0x40;
            access.length = c.length;
            // The fill differs from every byte of 0x12345678, so one pattern serves both
            // directions: a read that went through would change the buffer, and a write would put
            // 0xA5 into the register.
            access.data.assign(c.length, 0xA5);
            if (c.byte_enables) access.byte_enables = bytes({0xFF, 0xFF, 0xFF, 0xFF});
            const BusResult r = master.transact(access);
            EXPECT_EQ(r.status, c.status) << c.what;
            EXPECT_EQ(capture.text(), c.report) << c.what;
            EXPECT_EQ(r.data, std::vector<unsigned char>(c.length, 0xA5)) << c.what << ": data untouched";
            EXPECT_EQ(r.delay, kLatency) << c.what;
            EXPECT_EQ(module_register(0x10), 0x12345678u) << c.what << ": register untouched";
        }
    }

    // The register file's status reaches the bus: a terminated register port answers 6, a generic error.
    void test_status() {
        test_support::PrintCapture capture;
        BusAccess read;
        read.address = TERMINATED_BASE;
        read.data = bytes({9, 9, 9, 9});
        BusResult r = terminated_master.transact(read);
        EXPECT_EQ(r.status, tlm::TLM_GENERIC_ERROR_RESPONSE);
        EXPECT_EQ(r.data, bytes({9, 9, 9, 9}));
        r = terminated_master.write(TERMINATED_BASE, 1u);
        EXPECT_EQ(r.status, tlm::TLM_GENERIC_ERROR_RESPONSE);
        // One capture spans the failed read and the failed write, so the check searches for each
        // terminator's header instead of comparing the whole text.
        EXPECT_NE(capture.text().find("[register_read_if_terminator](cpp/systemc_terminators:209)"),
                  std::string::npos)
            << capture.text();
        EXPECT_NE(capture.text().find("[register_write_if_terminator](cpp/systemc_terminators:216)"),
                  std::string::npos)
            << capture.text();
    }
};

// The index object ends with this function, while the directory belongs to the caller and lasts
// through the run of the bench. Each window is 0x1000 bytes, room for 1024 registers.
void install_ranges(const test_support::TempDir& dir) {
    test_support::ConfigIndex index;
    index.add_address_range(dir, "register_adapter0_range", 0xA4001000, 0xA4001FFF);
    index.add_address_range(dir, "register_adapter1_range", 0xB0000000, 0xB0000FFF);
    index.install();
}

}  // namespace

// The adapters are built with their ranges already installed. The name given to the bench here is
// the prefix expected in test_refusals().
TEST(RegisterAdapter, Bench) {
    test_support::TempDir dir;
    install_ranges(dir);
    register_bench bench("bench");
    bench.run();
}
