// Simulation helper registers: the print lock shared by every helper, printing the software's bytes as plain
// text, answers of the other registers and offsets. The stop register ends the process's run and is checked
// from outside (control_process_test).
#include "cpp/simulation_helper.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <systemc>
#include <tlm>
#include <vector>

#include "cpp/simulation_helper_services.h"
#include "tests/support/config_index.h"
#include "tests/support/print_capture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_bench.h"
#include "tests/support/test_bus_master.h"
#include "tests/support/text.h"

namespace {

using test_support::BusAccess;
using test_support::BusResult;

// An access address is a base plus an offset, so the second helper's print lock is at 0xA4012000 +
// 0x8 = 0xA4012008. Both bases must stay equal to the first addresses of the ranges registered in
// the TEST below.
enum : uint64_t {
    BASE = 0xA4002000,        // simulation_helper0
    OTHER_BASE = 0xA4012000,  // simulation_helper1
    STOP = 0x0,
    PRINT = 0x4,
    PRINT_MUTEX = 0x8
};

// Takes exactly the characters of the string and appends no zero byte; the "no zero byte" print
// case depends on that.
std::vector<unsigned char> text_bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Two helpers, each with its own master bound straight to it, so that a lock taken through one can
// be observed through the other. The lock outlives each test: test_lock must find it free and
// frees it again, test_no_effect gives it back, and the last check of test_short_word leaves it
// taken. A test added after that one has to release the lock first.
class helper_bench : public test_support::TestBench {
public:
    simulation_helper helper;
    simulation_helper other;
    test_support::TestBusMaster master;
    test_support::TestBusMaster other_master;

    explicit helper_bench(const sc_core::sc_module_name& name)
        : TestBench(name),
          helper("simulation_helper0", 22, 10.0, sc_core::SC_NS, false),
          other("simulation_helper1", 23, 10.0, sc_core::SC_NS, false),
          master("master"),
          other_master("other_master") {
        master.port(helper.bus_export);
        other_master.port(other.bus_export);
        add_test("print lock", &helper_bench::test_lock);
        add_test("print", &helper_bench::test_print);
        add_test("registers without effect", &helper_bench::test_no_effect);
        add_test("short data word", &helper_bench::test_short_word);
    }

    // The rows form one sequence and cannot be reordered. A read returns the state before it and
    // takes the lock: 0 means the reader has just got it, 1 means it was already held. A write
    // through either helper frees it, so after the other helper's release the next read answers 0
    // again.
    void test_lock() {
        struct Case {
            const char* what;
            test_support::TestBusMaster* by;
            tlm::tlm_command command;
            uint32_t word;  // answered by a read
        };
        const Case cases[] = {
            {"first take", &master, tlm::TLM_READ_COMMAND, 0},
            {"already taken", &master, tlm::TLM_READ_COMMAND, 1},
            {"taken, seen from the other helper", &other_master, tlm::TLM_READ_COMMAND, 1},
            {"release (any value)", &master, tlm::TLM_WRITE_COMMAND, 0},
            {"take again", &master, tlm::TLM_READ_COMMAND, 0},
            {"release through the other helper", &other_master, tlm::TLM_WRITE_COMMAND, 0},
            {"the other helper takes it", &other_master, tlm::TLM_READ_COMMAND, 0},
            {"release", &other_master, tlm::TLM_WRITE_COMMAND, 0},
        };
        for (const Case& c : cases) {
            // The address has to belong to the helper behind the chosen master, so the base
            // follows from the master pointer.
            const uint64_t base = c.by == &master ? BASE : OTHER_BASE;
            BusAccess access;
            access.command = c.command;
            access.address = base + PRINT_MUTEX;
            // The filler is neither 0 nor 1: a read that left the data untouched would show
            // 0x55555555 and fail. For the writes it is a nonzero value that must release the lock
            // all the same.
            access.data = {0x55, 0x55, 0x55, 0x55};
            const BusResult r = c.by->transact(access);
            EXPECT_EQ(r.status, tlm::TLM_OK_RESPONSE) << c.what;
            if (c.command == tlm::TLM_READ_COMMAND) {
                EXPECT_EQ(r.word(), c.word) << c.what;
            }
            // The lock answers without annotating any bus delay, whether it is taken, refused or
            // released.
            EXPECT_EQ(r.delay, sc_core::SC_ZERO_TIME) << c.what;
        }
    }

    // The text is the data up to its length or its first zero byte, shown verbatim: no format is applied and
    // no line end added. It goes through the print hook, so log.txt gets it too.
    void test_print() {
        struct Case {
            const char* what;
            std::vector<unsigned char> data;
            std::string printed;
        };
        // The lengths run from 4 to 6 bytes, so a print need not be a multiple of the 4-byte word.
        // In {'o', 'k', 0, 'n', 'o'} the zero at index 2 ends the text although two more bytes
        // follow. The conversions row includes %n, which would make a printf-style call write
        // through an argument that was never passed.
        const Case cases[] = {
            {"zero-terminated", {'a', 'b', 'c', 0}, "abc"},
            {"no zero byte", text_bytes("abcd"), "abcd"},
            {"conversions are not interpreted", text_bytes("%s%n%x"), "%s%n%x"},
            {"text stops at the first zero", {'o', 'k', 0, 'n', 'o'}, "ok"},
            {"line ends are the software's", text_bytes("line\n"), "line\n"},
            {"empty", {0, 'x', 'y', 'z'}, ""},
        };
        for (const Case& c : cases) {
            // A new capture for each row keeps the output of earlier rows out of the comparison.
            test_support::PrintCapture capture;
            const BusResult r = master.write(BASE + PRINT, c.data);
            EXPECT_EQ(r.status, tlm::TLM_OK_RESPONSE) << c.what;
            EXPECT_EQ(capture.text(), c.printed) << c.what;
            EXPECT_EQ(capture.print_text(), c.printed) << c.what;
        }
    }

    // Reads of the write-only registers answer OK and leave the data alone; other offsets are address errors
    // and touch nothing.
    void test_no_effect() {
        struct Case {
            const char* what;
            tlm::tlm_command command;
            uint64_t offset;
            tlm::tlm_response_status status;
        };
        // Offsets must match a register exactly: 0x1 and 0x2 lie within the word at STOP, yet they
        // are refused just like 0xC, which follows the last register. The ignore row shows that
        // the offset is judged even when the command neither reads nor writes.
        const Case cases[] = {
            {"read STOP", tlm::TLM_READ_COMMAND, STOP, tlm::TLM_OK_RESPONSE},
            {"read PRINT", tlm::TLM_READ_COMMAND, PRINT, tlm::TLM_OK_RESPONSE},
            {"read 0xC", tlm::TLM_READ_COMMAND, 0xC, tlm::TLM_ADDRESS_ERROR_RESPONSE},
            {"read 0x2", tlm::TLM_READ_COMMAND, 0x2, tlm::TLM_ADDRESS_ERROR_RESPONSE},
            {"write 0xC", tlm::TLM_WRITE_COMMAND, 0xC, tlm::TLM_ADDRESS_ERROR_RESPONSE},
            {"write 0x1", tlm::TLM_WRITE_COMMAND, 0x1, tlm::TLM_ADDRESS_ERROR_RESPONSE},
            {"ignore command at 0xC", tlm::TLM_IGNORE_COMMAND, 0xC, tlm::TLM_ADDRESS_ERROR_RESPONSE},
        };
        for (const Case& c : cases) {
            test_support::PrintCapture capture;
            BusAccess access;
            access.command = c.command;
            access.address = BASE + c.offset;
            // Recognisable bytes: they would differ after a read that filled the data, and would
            // appear in the capture if the access printed them.
            access.data = {'%', 's', '?', '?'};
            const BusResult r = master.transact(access);
            EXPECT_EQ(r.status, c.status) << c.what;
            EXPECT_EQ(r.data, (std::vector<unsigned char>{'%', 's', '?', '?'})) << c.what;
            EXPECT_EQ(capture.text(), "") << c.what;
        }
        // The lock is still free.
        EXPECT_EQ(master.read(BASE + PRINT_MUTEX).word(), 0u);
        // The read above took the lock while testing it, so it is given back for the next test.
        EXPECT_EQ(master.write(BASE + PRINT_MUTEX, 0u).status, tlm::TLM_OK_RESPONSE);
    }

    // A lock read or a stop with fewer than four data bytes moves no word past the data: refused, no effect.
    void test_short_word() {
        using lines = simulation_helper_services::report_lines;
        struct Case {
            const char* what;
            tlm::tlm_command command;
            uint64_t offset;
            unsigned int length;
            int line;
            const char* length_shown;
        };
        // The limit is four bytes, so 3 is the longest refused stop and 0 the shortest lock read.
        // The report shows lengths in hexadecimal, with the 0X prefix left out for zero.
        const Case cases[] = {
            {"2-byte lock read", tlm::TLM_READ_COMMAND, PRINT_MUTEX, 2, lines::short_lock_read, "0X2"},
            {"0-byte lock read", tlm::TLM_READ_COMMAND, PRINT_MUTEX, 0, lines::short_lock_read, "0"},
            {"3-byte stop", tlm::TLM_WRITE_COMMAND, STOP, 3, lines::short_stop, "0X3"},
        };
        for (const Case& c : cases) {
            test_support::PrintCapture capture;
            BusAccess access;
            access.command = c.command;
            access.address = BASE + c.offset;
            access.length = c.length;
            // The buffer is exactly as long as the declared length, and the filler shows that a
            // refused read stored nothing in it, not even a partial word.
            access.data.assign(c.length, 0x77);
            const BusResult r = master.transact(access);
            EXPECT_EQ(r.status, tlm::TLM_BURST_ERROR_RESPONSE) << c.what;
            EXPECT_EQ(r.data, std::vector<unsigned char>(c.length, 0x77)) << c.what;
            // The whole output is compared, so a refused stop that also printed its usual warning
            // would fail here. The reported name starts with "bench." because the helpers are
            // children of the bench module.
            EXPECT_EQ(capture.text(),
                      test_support::error_header("bench.simulation_helper0.simulation_helper0_services",
                                                 "cpp/simulation_helper_services", c.line) +
                          "Data length [" + c.length_shown +
                          "] cannot be accepted because it must be at least 4.\n\n")
                << c.what;
        }
        // Neither took the lock nor stopped the run.
        EXPECT_EQ(master.read(BASE + PRINT_MUTEX).word(), 0u);
        // Simulated time must still be able to advance: had the short stop been obeyed, the kernel
        // would end the run and this wait would not return.
        wait(10, sc_core::SC_NS);
    }
};

}  // namespace

// The index is installed before the bench is built, so that the address ranges are in place when
// the helpers are constructed. Each range spans 0x1000 bytes, which puts the refused offset 0xC
// well inside it.
TEST(SimulationHelper, Bench) {
    test_support::TempDir dir;
    test_support::ConfigIndex index;
    index.add_address_range(dir, "simulation_helper0_range", 0xA4002000, 0xA4002FFF);
    index.add_address_range(dir, "simulation_helper1_range", 0xA4012000, 0xA4012FFF);
    index.install();
    helper_bench bench("bench");
    bench.run();
}
