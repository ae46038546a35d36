// Address windows from "_range" entries and the FIFO tables of processor FIFO adapters, read through the
// configuration index.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "cpp/address_range_helper.h"
#include "cpp/address_range_loader.h"
#include "cpp/fifo_loader.h"
#include "src/hw/src/json/headers/ConfigFileUtils.h"
#include "tests/support/config_index.h"
#include "tests/support/scenario.h"
#include "tests/support/temp_dir.h"

using test_support::ConfigIndex;
using test_support::schema_path;
using test_support::TempDir;

namespace {

// One configured window. The key is the full index key, "_range" included, and high is the last
// address inside the window. Both bounds are 64 bits wide so that a case can configure values
// beyond the 32-bit address_range.
struct Window {
    std::string key;
    int64_t base;
    int64_t high;
};

// Writes one AddressRangeInfo record per window and installs an index that holds them.
void install_windows(const TempDir& dir, const std::vector<Window>& windows, ConfigIndex index = {}) {
    // The index was passed by value, so the windows join the caller's entries in this copy only,
    // and it is this copy that gets installed.
    for (const Window& w : windows) index.add_address_range(dir, w.key, w.base, w.high);
    index.install();
}

// Builds one row of the adapter's "fifos" array; the index is the window number under which the
// loader files the row.
std::string row(int index, bool first_is_source, int first, int second) {
    return "{\"fifo_index\": " + std::to_string(index) +
           ", \"first_is_source\": " + (first_is_source ? "true" : "false") +
           ", \"first_id\": " + std::to_string(first) + ", \"second_id\": " + std::to_string(second) + "}";
}

}  // namespace

// The lookup first tries the instance name plus "_range", then the same with the first "_services"
// removed, and gives 0 to 0 if neither key exists. So "a_services_b_services" finds
// "a_b_services_range" but not "a_services_b_range".
TEST(AddressWindows, LookupByInstanceName) {
    const int64_t A = 0xA4003000, A_HIGH = 0xA4003FFF;
    const int64_t B = 0xA4001000, B_HIGH = 0xA4001FFF;
    struct Case {
        const char* name;
        std::vector<Window> windows;
        std::string instance;
        uint32_t base, high;
    };
    const Case cases[] = {
        {"own key", {{"pic0_range", A, A_HIGH}}, "pic0", 0xA4003000, 0xA4003FFF},
        {"behaviour object falls back to its module",
         {{"pic0_range", A, A_HIGH}},
         "pic0_services",
         0xA4003000,
         0xA4003FFF},
        {"the unshortened key wins",
         {{"pic0_range", A, A_HIGH}, {"pic0_services_range", B, B_HIGH}},
         "pic0_services",
         0xA4001000,
         0xA4001FFF},
        {"only the first _services is dropped",
         {{"a_b_services_range", B, B_HIGH}},
         "a_services_b_services",
         0xA4001000,
         0xA4001FFF},
        {"the second _services is kept", {{"a_services_b_range", B, B_HIGH}}, "a_services_b_services", 0, 0},
        {"no entry", {{"pic0_range", A, A_HIGH}}, "register_adapter0", 0, 0},
        {"keys match exactly", {{"pic0_range", A, A_HIGH}}, "PIC0", 0, 0},
        // 32-bit windows: wider values keep their low 32 bits.
        {"cut to 32 bits", {{"wide_range", 0x1A4000000, 0x1A4000FFF}}, "wide", 0xA4000000, 0xA4000FFF},
    };
    for (const Case& c : cases) {
        TempDir dir;
        install_windows(dir, c.windows);
        const address_range range = address_range_helper::get_address_range(c.instance);
        EXPECT_EQ(range.base, c.base) << c.name;
        EXPECT_EQ(range.high, c.high) << c.name;
    }
}

// The high address belongs to the window, so the size is high - base + 1 in 32 bits: 0xA4003FFF -
// 0xA4003000 + 1 = 0x1000. The full 4 GiB window wraps to 0, and the 0 to 0 result of a failed
// lookup counts as 1, so the size cannot tell whether a window was configured.
TEST(AddressWindows, Size) {
    struct Case {
        address_range range;
        uint32_t size;
    };
    const Case cases[] = {
        {{0, 0}, 1},
        {{0xA4003000, 0xA4003FFF}, 0x1000},
        {{0, 0xFFFFFFFF}, 0},
        {{0x10, 0x10}, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(address_range_helper::get_size(c.range), c.size)
            << std::hex << c.range.base << "-" << c.range.high;
    }
}

// Unlike the lookup by instance name, the loader takes the complete key, so "x" is absent although
// "x_range" exists. load_information keeps the 64-bit values uncut, and get on an absent key gives
// zeros instead of failing.
TEST(AddressWindows, Loader) {
    TempDir dir;
    install_windows(dir, {{"x_range", 0x1A4000000, 0x1A4000FFF}});
    const address_range_loader present("x_range");
    EXPECT_TRUE(present.has_information());
    const AddressRangeInfo info = present.load_information();
    EXPECT_EQ(info.base_address, 0x1A4000000);
    EXPECT_EQ(info.high_address, 0x1A4000FFF);
    const address_range_loader absent("x");
    EXPECT_FALSE(absent.has_information());
    EXPECT_EQ(absent.get().base, 0u);
    EXPECT_EQ(absent.get().high, 0u);
}

TEST(FifoLoader, TableAndSpec) {
    TempDir dir;
    // Rows in file order; the third replaces the first (same window number).
    dir.write("adapter.json", "{\"fifos\": [" + row(0, true, 6, 1) + ", " + row(3, false, 1, 5) + ", " +
                                  row(0, false, 8, 6) + "]}");
    ConfigIndex index;
    index.add("processor_fifo_adapters", "processor_fifo_adapter1", dir.file("adapter.json"),
              schema_path("ProcessorFifoAdapter.avsc"));
    // The adapter entry must already be in the index here, because this call copies the index and
    // installs the copy.
    install_windows(dir, {{"processor_fifo_adapter1_range", 0xA4000000, 0xA4000FFF}}, index);

    const fifo_loader loader("processor_fifo_adapter1");
    EXPECT_TRUE(loader.has_information());
    const std::map<int, fifo_spec> fifos = loader.load_fifos();
    ASSERT_EQ(fifos.size(), 2u);
    EXPECT_EQ(fifos.at(0).first_id, 8);
    EXPECT_EQ(fifos.at(0).second_id, 6);
    EXPECT_FALSE(fifos.at(0).first_is_source);
    EXPECT_EQ(fifos.at(3).first_id, 1);
    EXPECT_EQ(fifos.at(3).second_id, 5);

    // The spec joins the table with the window stored under the adapter's name plus "_range".
    const processor_fifo_adapter_spec adapter = loader.load_spec();
    EXPECT_EQ(adapter.range.base, 0xA4000000u);
    EXPECT_EQ(adapter.range.high, 0xA4000FFFu);
    EXPECT_EQ(adapter.fifos.size(), 2u);
}

TEST(FifoLoader, EmptyTable) {
    TempDir dir;
    dir.write("adapter.json", "{\"fifos\": []}");
    ConfigIndex index;
    index.add("processor_fifo_adapters", "a", dir.file("adapter.json"),
              schema_path("ProcessorFifoAdapter.avsc"));
    index.install();
    // An adapter with no rows is valid and loads normally, in contrast to an adapter that is not
    // in the index.
    const processor_fifo_adapter_spec adapter = fifo_loader("a").load_spec();
    EXPECT_TRUE(adapter.fifos.empty());
    EXPECT_EQ(adapter.range.base, 0u) << "no window configured";
    EXPECT_EQ(adapter.range.high, 0u);
}

TEST(FifoLoader, MissingAdapterEndsTheProcess) {
    TempDir dir;
    ConfigIndex index;
    // Another adapter, and a window for "x" whose file does not exist: nothing is read before the exit.
    dir.write("y.json", "{\"fifos\": []}");
    index.add("processor_fifo_adapters", "y", dir.file("y.json"), schema_path("ProcessorFifoAdapter.avsc"));
    index.add("address_ranges", "x_range", dir.file("missing.json"), schema_path("AddressRangeInfo.avsc"));
    // The missing adapter ends the whole process, so the case runs in a child whose status and
    // output can be inspected.
    const test_support::ProcessResult r =
        test_support::run_scenario(dir, index, RECORDS_PROBE, {"missing_adapter"});
    ASSERT_TRUE(r.exited) << r.err;
    EXPECT_EQ(r.exit_status, 255);
    // Comparing the whole output also proves that the probe's "not reached" line was not printed,
    // so the process ended before the loader's constructor returned.
    EXPECT_EQ(r.out, "Cannot find processor fifo adapter information for x");
}
