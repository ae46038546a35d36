// Misuse of the module API: every row is reported, followed by the module stop; the call never returns and
// the run ends at the call's time. Each row runs in its own simulation (its own process under CTest).
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <systemc>

#include "cpp/abstract_module.h"
#include "tests/framework/module_api_fixture.h"
#include "tests/support/print_capture.h"

using namespace module_test;

namespace {

// Must be the last thing printed in each row; the test appends it to the row's own report.
const char* const kStopWarning =
    "\nOmbrixLib Warning: [m]\nThis module has requested the END OF THE SIMULATION\nWaiting for SystemC to "
    "terminate...\n";

// The name m is fixed, so this fits only the platform that is not verbose. One newline is added
// after the body: a body that already ends in a newline therefore expects a blank line, while the
// two write reports for an invalid offset pass none and expect no blank line.
std::string error(int line, const std::string& body) {
    return "\nOmbrixLib Error  : [m](cpp/abstract_module:" + std::to_string(line) + ")\n" + body + "\n";
}

// One row of the table. `prepare` runs before the simulation starts, and `call` becomes the script
// of the module's thread. The three counts tell how far the call got: a size error leaves them all
// at 0, an invalid device offset has one monitor start but no access, and a failing slave has
// both.
struct Misuse {
    const char* name;
    std::function<void(api_platform&)> prepare;  // before the run (slave failures)
    std::function<void(api_module&)> call;
    std::string report;  // everything printed before the stop warning
    // Also the expected total of events, since no end event may follow the start.
    int monitor_starts;
    int bus_accesses;   // on the DDR's slave
    int stop_after_ns;  // the run ends this long after the call (delay waited before the report)
};

// Four words make 16 bytes, which is four accesses on the DDR's route of width 4. The failing rows
// count on that: an error at index 1 or 2 leaves accesses that must not be made.
uint32_t words[4];
// A 16-byte element, like the display module's line records.
struct record {
    // The size is chosen for the overflow rows: 0x10000000 elements of 16 bytes are 0x100000000
    // bytes, which is 0 in 32 bits. The 4-byte rows wrap to a small number instead: 0x40000001
    // elements give 0x100000004 bytes, or 4.
    uint32_t word[4];
};
record records[1];
// Two-byte elements match the width 2 of kBytePeer's write route, so the route is found and the
// call fails later, on the 4-byte FIFO. One element is 2 bytes and three are 6, neither a multiple
// of 4.
uint16_t halves[3];
// One-byte elements match the width 1 of kBytePeer's read route; three of them do not fill a
// 4-byte FIFO word.
unsigned char bytes[3];
unsigned value;

// Stands in the rows that need no slave setup. The test calls `prepare` without checking it, and
// an empty std::function would throw there.
void nothing(api_platform&) {}

// The offset rows sit right at the window ends. The small device's window is 0x1000 bytes, so
// offset 0x1000 is the first one outside. The DDR's window is 0x40000000 bytes: two words at
// 0x3FFFFFFC would end at 0x40000004, four bytes too far. For offset 0x100000000 the expected
// report shows 0x0, because the text holds only the low 32 bits although the check uses the full
// value.
const Misuse kMisuse[] = {
    {"ModuleReadTimeout", nothing, [](api_module& m) { m.ModuleRead(kPeer, 5, words, 1); },
     error(93,
           "Module 20 is trying to read from module 5 with an unsupported timeout./nUse OMBRIX_WAIT_FOREVER "
           "and OMBRIX_NO_WAIT constants for timeout parameter.\n"),
     0, 0, 0},
    {"ModuleWriteTimeout", nothing, [](api_module& m) { m.ModuleWrite(kPeer, 1, words, 1); },
     error(145,
           "Module m (20) is trying to write to module 5 with an unsupported timeout./nUse "
           "OMBRIX_WAIT_FOREVER and OMBRIX_NO_WAIT constants for timeout parameter.\n"),
     0, 0, 0},
    {"ModuleReadNoRoute", nothing,
     [](api_module& m) { m.ModuleRead(kNoRoutePeer, OMBRIX_WAIT_FOREVER, words, 1); },
     error(98, "Cannot find port to use for communication from module 20 to module 8 with width 4.\n"), 0, 0,
     0},
    {"ModuleWriteNoRoute", nothing,
     [](api_module& m) { m.ModuleWrite(kNoRoutePeer, OMBRIX_NO_WAIT, halves, 1); },
     error(150, "Cannot find port to use for communication from module 20 to module 8 with width 2.\n"), 0, 0,
     0},
    {"ModuleReadPartialWord", nothing,
     [](api_module& m) { m.ModuleRead(kBytePeer, OMBRIX_WAIT_FOREVER, bytes, 3); },
     error(109,
           " Incorrect data length of 3 bytes for ModuleRead with module id = 6 :\nNumber of bytes to "
           "transfer is not a multiple of bus width (4 bytes).\n"),
     0, 0, 0},
    {"ModuleWritePartialWord", nothing,
     [](api_module& m) { m.ModuleWrite(kBytePeer, OMBRIX_WAIT_FOREVER, halves, 1); },
     error(161,
           " Incorrect data length of 2 bytes for ModuleWrite with module id = 6 :\nNumber of bytes to "
           "transfer is not a multiple of bus width (4 bytes).\n"),
     0, 0, 0},
    {"ModuleReadTerminatedPort", nothing,
     [](api_module& m) { m.ModuleRead(kUnboundPeer, OMBRIX_WAIT_FOREVER, words, 1); },
     "\nOmbrixLib Error  : [generic_get_terminator](cpp/systemc_terminators:197)\nterminator access\n\n" +
         error(109,
               " Incorrect data length of 4 bytes for ModuleRead with module id = 7 :\nNumber of bytes to "
               "transfer is not a multiple of bus width (0 bytes).\n"),
     0, 0, 0},
    {"ModuleWriteTerminatedPort", nothing,
     [](api_module& m) { m.ModuleWrite(kUnboundPeer, OMBRIX_NO_WAIT, words, 2); },
     "\nOmbrixLib Error  : [generic_put_terminator](cpp/systemc_terminators:175)\nterminator access\n\n" +
         error(161,
               " Incorrect data length of 8 bytes for ModuleWrite with module id = 7 :\nNumber of bytes to "
               "transfer is not a multiple of bus width (0 bytes).\n"),
     0, 0, 0},
    // The register calls report their start before they look for the route.
    {"RegisterReadNoRoute", nothing, [](api_module& m) { m.RegisterRead(kNoRouteFile, 2, &value); },
     error(195, "Module 20 could not find register file 9.\n"), 1, 0, 0},
    {"RegisterWriteNoRoute", nothing, [](api_module& m) { m.RegisterWrite(kNoRouteFile, 2, &value); },
     error(218, "Module 20 could not find register file 9.\n"), 1, 0, 0},
    {"DeviceReadPartialWord", nothing, [](api_module& m) { m.DeviceRead(kDdr, 0, halves, 3); },
     error(
         240,
         " Incorrect data length of 6 bytes for DeviceRead with device id = 9 : Number of bytes to transfer "
         "is not a multiple of bus width (4 bytes).\n"),
     0, 0, 0},
    {"DeviceWritePartialWord", nothing, [](api_module& m) { m.DeviceWrite(kDdr, 0, halves, 1); },
     error(275,
           " Incorrect data length of 2 bytes for DeviceWrite with device id = 9 : Number of bytes to "
           "transfer is not a multiple of bus width (4 bytes).\n"),
     0, 0, 0},
    {"DeviceReadOffsetPastWindow", nothing,
     [](api_module& m) { m.DeviceRead(kSmallDevice, 0x1000, words, 1); },
     error(254, "Module 20 is trying to read from device 19 with an invalid offset 0x1000.\n"), 1, 0, 0},
    {"DeviceWriteOffsetPastWindow", nothing,
     [](api_module& m) { m.DeviceWrite(kSmallDevice, 0x1000, words, 1); },
     error(289, "Module m (20) is trying to write to device 19 with an invalid offset 0x1000."), 1, 0, 0},
    // Not cut to 32 bits: 0x1'0000'0000 would otherwise be offset 0 of the DDR.
    {"DeviceReadOffsetPast32Bits", nothing,
     [](api_module& m) { m.DeviceRead(kDdr, 0x100000000ull, words, 1); },
     error(254, "Module 20 is trying to read from device 9 with an invalid offset 0x0.\n"), 1, 0, 0},
    // The first byte is inside the DDR, the last is not: nothing is written.
    {"DeviceWriteLastBytePastWindow", nothing,
     [](api_module& m) { m.DeviceWrite(kDdr, 0x3FFFFFFC, words, 2); },
     error(289, "Module m (20) is trying to write to device 9 with an invalid offset 0x3ffffffc."), 1, 0, 0},
    {"DeviceReadUnrouted", nothing, [](api_module& m) { m.DeviceRead(kUnroutedDevice, 0, words, 1); },
     error(258,
           "Module 20 is trying to read from an unknown destination 22 on the bus.\nEither destination id is "
           "incorrect or destination device is not bound.\n"),
     1, 0, 0},
    {"DeviceWriteUnrouted", nothing, [](api_module& m) { m.DeviceWrite(kUnroutedDevice, 0, words, 1); },
     error(293,
           "Module m (20) is trying to write to an unknown destination 22 on the bus.\nEither destination id "
           "is incorrect or destination device is not bound.\n"),
     1, 0, 0},
    // Routed, but the registry has no window for it: no bus address can be formed.
    {"DeviceReadUnknownToRegistry", nothing, [](api_module& m) { m.DeviceRead(kUnknownDevice, 0, words, 1); },
     error(258,
           "Module 20 is trying to read from an unknown destination 50 on the bus.\nEither destination id is "
           "incorrect or destination device is not bound.\n"),
     1, 0, 0},
    // A failing access ends the transfer there; the delay of the accesses made is still waited first.
    {"DeviceReadGenericError",
     [](api_platform& p) {
         // The index counts from 0, so the third access fails. It is recorded as well, which gives
         // three bus accesses, and the fourth is not made.
         p.ddr.fail_at = 2;
         // Each access adds 5 ns, the failing one included: 3 x 5 = 15 ns pass between the call
         // and the report.
         p.ddr.added_delay = sc_core::sc_time(5, sc_core::SC_NS);
     },
     [](api_module& m) { m.DeviceRead(kDdr, 0, words, 4); },
     error(262, "An unrecoverable error occured while module 20 reading to device 9 (Error Code:6).\n"), 1, 3,
     15},
    {"DeviceReadBurstError",
     [](api_platform& p) {
         // The very first access fails, so one access is recorded, and with no added delay the run
         // ends at the time of the call.
         p.ddr.fail_at = 0;
         // A burst error is expected as code 8, where the row above, which leaves the slave's
         // failure status alone, expects 6.
         p.ddr.fail_status = tlm::TLM_BURST_ERROR_RESPONSE;
     },
     [](api_module& m) { m.DeviceRead(kDdr, 0, words, 4); },
     error(262, "An unrecoverable error occured while module 20 reading to device 9 (Error Code:8).\n"), 1, 1,
     0},
    {"DeviceReadAddressError",
     [](api_platform& p) {
         // The second access fails, at offset 0x44, yet the report must name 0x40, the offset
         // given to the call.
         p.ddr.fail_at = 1;
         // An address error has a report of its own, with the offset in it, instead of the general
         // one with an error code.
         p.ddr.fail_status = tlm::TLM_ADDRESS_ERROR_RESPONSE;
     },
     [](api_module& m) { m.DeviceRead(kDdr, 0x40, words, 4); },
     error(250, "Module 20 is trying to read from an out-of-range offset (0x40) into device 9.\n"), 1, 2, 0},
    {"DeviceWriteAddressError",
     [](api_platform& p) {
         p.ddr.fail_at = 0;
         p.ddr.fail_status = tlm::TLM_ADDRESS_ERROR_RESPONSE;
     },
     [](api_module& m) { m.DeviceWrite(kDdr, 0x80, words, 1); },
     error(285, "Module m (20) is trying to write to an out-of-range offset (0x80) into device 9.\n"), 1, 1,
     0},
    {"DeviceWriteGenericError",
     [](api_platform& p) {
         // The second of four accesses fails, so two are recorded and the last two words are not
         // sent.
         p.ddr.fail_at = 1;
         // Two accesses of 2 ns each put the report 4 ns after the call.
         p.ddr.added_delay = sc_core::sc_time(2, sc_core::SC_NS);
     },
     [](api_module& m) { m.DeviceWrite(kDdr, 0, words, 4); },
     error(297, "An unrecoverable error occured while module m (20) writing to device 9 (Error Code:6).\n"),
     1, 2, 4},
    // A count whose byte count does not fit the transfer's 32-bit size (it would wrap to 0 or to a few
    // bytes) is a size error: nothing moves, nothing is monitored. The data pointers are never touched.
    {"ModuleReadCountPast32Bits", nothing,
     [](api_module& m) { m.ModuleRead(kPeer, OMBRIX_WAIT_FOREVER, records, 0x10000000); },
     error(abstract_module::report_lines::transfer_too_large,
           " Incorrect data length of 268435456 elements of 16 bytes for ModuleRead with module id = 5 : "
           "Number of bytes to transfer does not fit in 32 bits.\n"),
     0, 0, 0},
    {"ModuleWriteCountPast32Bits", nothing,
     [](api_module& m) { m.ModuleWrite(kPeer, OMBRIX_NO_WAIT, words, 0x40000001); },
     error(abstract_module::report_lines::transfer_too_large,
           " Incorrect data length of 1073741825 elements of 4 bytes for ModuleWrite with module id = 5 : "
           "Number of bytes to transfer does not fit in 32 bits.\n"),
     0, 0, 0},
    {"DeviceReadCountPast32Bits", nothing, [](api_module& m) { m.DeviceRead(kDdr, 0, records, 0x10000000); },
     error(abstract_module::report_lines::transfer_too_large,
           " Incorrect data length of 268435456 elements of 16 bytes for DeviceRead with device id = 9 : "
           "Number of bytes to transfer does not fit in 32 bits.\n"),
     0, 0, 0},
    {"DeviceWriteCountPast32Bits", nothing, [](api_module& m) { m.DeviceWrite(kDdr, 0, words, 0xFFFFFFFF); },
     error(abstract_module::report_lines::transfer_too_large,
           " Incorrect data length of 4294967295 elements of 4 bytes for DeviceWrite with device id = 9 : "
           "Number of bytes to transfer does not fit in 32 bits.\n"),
     0, 0, 0},
    // A slave that never answers leaves the response incomplete.
    {"DeviceWriteIncomplete", [](api_platform& p) { p.ddr.status = tlm::TLM_INCOMPLETE_RESPONSE; },
     [](api_module& m) { m.DeviceWrite(kDdr, 0, words, 2); },
     error(297, "An unrecoverable error occured while module m (20) writing to device 9 (Error Code:6).\n"),
     1, 1, 0},
};

// Names the row in test listings instead of dumping its bytes.
void PrintTo(const Misuse& m, std::ostream* os) { *os << m.name; }

class ModuleApiMisuse : public testing::TestWithParam<Misuse> {};

}  // namespace

// Runs one row from setup to the stop. The order matters: routing before the platform, slave setup
// and script before sc_start, and the checks once sc_start has come back. A stopped SystemC kernel
// cannot be started again, so one process can run only one row.
TEST_P(ModuleApiMisuse, ReportsAndStops) {
    const Misuse& c = GetParam();
    // Declared before the platform, so the directory outlives the module that is configured from
    // it.
    test_support::TempDir dir;
    install_routing(dir, {"m"});
    api_platform p;
    c.prepare(p);
    // 7 ns is neither zero nor a multiple of the 10 ns clock period, so a report made at the start
    // of the run, or after a wait for a clock period, would give a different end time.
    p.module.start_at = sc_core::sc_time(7, sc_core::SC_NS);
    // Has to be set before the simulation starts, because the module's thread ends at once when it
    // finds no script.
    p.module.script = c.call;
    // Created after the platform, so text printed during construction stays out of the comparison.
    test_support::PrintCapture capture;
    sc_core::sc_start();

    // Compares the whole text, so an additional, missing or reordered report fails the row.
    EXPECT_EQ(capture.text(), c.report + kStopWarning);
    EXPECT_FALSE(p.module.returned) << "the failed call came back";
    // For DeviceReadGenericError this is 7 + 15 = 22 ns.
    EXPECT_EQ(sc_core::sc_time_stamp(), sc_core::sc_time(7 + c.stop_after_ns, sc_core::SC_NS));
    // Tells a real stop from a run that merely ran out of events, which would also make sc_start
    // return.
    EXPECT_EQ(sc_core::sc_get_status(), sc_core::SC_STOPPED);
    // No end is reported: the stopped call never gets there.
    EXPECT_EQ(p.manager.starts(), c.monitor_starts);
    // With as many events as starts, there is no room for an end event.
    EXPECT_EQ(p.manager.events.size(), static_cast<size_t>(c.monitor_starts));
    // A failing access counts, since the slave records it too.
    EXPECT_EQ(p.ddr.accesses().size(), static_cast<size_t>(c.bus_accesses));
    // Holds for all rows: the ones aimed at this device must be refused before anything reaches
    // the bus.
    EXPECT_TRUE(p.small_device.accesses().empty());
    // This slave is bound to a port, so an access sent without a valid address would show up here.
    EXPECT_TRUE(p.unknown_device.accesses().empty());
}

INSTANTIATE_TEST_SUITE_P(Rows, ModuleApiMisuse, testing::ValuesIn(kMisuse),
                         [](const testing::TestParamInfo<Misuse>& info) {
                             // Becomes part of the test's name, so names must be unique and use
                             // only letters, digits and underscores.
                             return std::string(info.param.name);
                         });
