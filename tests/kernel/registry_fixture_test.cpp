// Registry lookups over the fixture tables of tests/support/registry_fixture.h (expected values come from the
// rows documented there).
#include "tests/support/registry_fixture.h"

#include <gtest/gtest.h>

#include <tlm>

#include "cpp/ombrixlib_global.h"

namespace {

constexpr uint32_t U = 0xFFFFFFFFu;  // unknown

}  // namespace

TEST(RegistryFixture, TableLookups) {
    struct Case {
        uint32_t id;
        uint32_t base, high, size;
        uint32_t reserved_base, reserved_high;
        uint32_t endianness_internal;
        tlm::tlm_endianness endianness;
        uint32_t type;
    };
    const tlm::tlm_endianness host = tlm::get_host_endianness();
    const Case cases[] = {
        // The first row of a duplicated id wins in every table.
        {40, 0x1000, 0x1FFF, 0x1000, U, U, 0, tlm::TLM_LITTLE_ENDIAN, 2},
        {41, 0x2000, 0x20FF, 0x100, 0x80000000, 0x800000FF, 1, tlm::TLM_BIG_ENDIAN, 2},
        // The whole 32-bit space wraps to size 0.
        {42, 0x0, U, 0, U, U, U, host, 2},
        {43, 0x0, 0x3FFFFFFF, 0x40000000, 0x10000000, 0x7FFFFFFF, U, host, 2},
        // An endianness other than 0 and 1 counts as none given.
        {44, U, U, 1, U, U, 7, host, 1},
        {45, U, U, 1, U, U, 0, tlm::TLM_LITTLE_ENDIAN, 3},
        {46, U, U, 1, U, U, U, host, 4},
        {47, U, U, 1, U, U, 0, tlm::TLM_LITTLE_ENDIAN, 1},
        // In no table.
        {48, U, U, 1, U, U, U, host, 0},
        {U, U, U, 1, U, U, U, host, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("id " + std::to_string(c.id));
        EXPECT_EQ(ombrixlib_global::get_base_address(c.id), c.base);
        EXPECT_EQ(ombrixlib_global::get_high_address(c.id), c.high);
        EXPECT_EQ(ombrixlib_global::get_size(c.id), c.size);
        EXPECT_EQ(ombrixlib_global::get_reserved_base_address(c.id), c.reserved_base);
        EXPECT_EQ(ombrixlib_global::get_reserved_high_address(c.id), c.reserved_high);
        EXPECT_EQ(ombrixlib_global::get_endianness_internal(c.id), c.endianness_internal);
        EXPECT_EQ(ombrixlib_global::get_endianness(c.id), c.endianness);
        EXPECT_EQ(ombrixlib_global::get_type(c.id), c.type);
    }
}

TEST(RegistryFixture, OffsetValidity) {
    struct Case {
        uint32_t id;
        uint32_t offset;
        bool valid;
    };
    const Case cases[] = {
        {40, 0, true},
        {40, 0xFFF, true},
        {40, 0x1000, false},
        {41, 0xFF, true},
        {41, 0x100, false},
        {43, 0x3FFFFFFF, true},
        {43, 0x40000000, false},
        // A window of size 0 accepts no offset; an unknown id (size 1) only offset 0.
        {42, 0, false},
        {42, 0x80000000, false},
        {48, 0, true},
        {48, 1, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ombrixlib_global::is_offset_valid(c.id, c.offset), c.valid)
            << "id " << c.id << " offset " << c.offset;
    }
}

TEST(RegistryFixture, IdOfAnAddress) {
    struct Case {
        const ombrixlib_global::bus_container* map;
        const char* map_name;
        uint32_t address;
        uint32_t id;
    };
    const Case cases[] = {
        {&fixture_outer_map, "outer", 0x00000000, 43},
        {&fixture_outer_map, "outer", 0x3FFFFFFF, 43},
        {&fixture_outer_map, "outer", 0x40000000, U},  // outside every window
        // Into the sub-map of the bridge window; the earlier of two overlapping windows wins.
        {&fixture_outer_map, "outer", 0xA0000FFF, 50},
        {&fixture_outer_map, "outer", 0xA0001800, 51},
        {&fixture_outer_map, "outer", 0xA0002000, 52},
        // Bridge window whose sub-map has no matching window: no return to the outer map.
        {&fixture_outer_map, "outer", 0xA0005000, U},
        {&fixture_outer_map, "outer", 0xB0000010, 60},
        // A window with the unknown id and no sub-map reads as no match.
        {&fixture_outer_map, "outer", 0xC0000000, U},
        {&fixture_outer_map, "outer", 0xFFFFFFFF, 62},
        {&fixture_fork_map, "fork", 0x0150, 80},
        {&fixture_fork_map, "fork", 0x1150, 80},
        {&fixture_fork_map, "fork", 0x0500, U},
        {&fixture_cycle_b, "cycle_b", 0x10000, 71},
        // Maps that lead back to each other: the descent gives up instead of looping.
        {&fixture_cycle_a, "cycle_a", 0x100, U},
        {&fixture_empty_map, "empty", 0x0, U},
        {nullptr, "null", 0x0, U},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ombrixlib_global::get_id(c.address, c.map), c.id)
            << c.map_name << " " << std::hex << c.address;
    }
}

TEST(RegistryFixture, AddressOfAnIdInAMap) {
    struct Case {
        const ombrixlib_global::bus_container* map;
        const char* map_name;
        uint32_t id;
        uint32_t base, high, size;
    };
    const Case cases[] = {
        {&fixture_outer_map, "outer", 43, 0x0, 0x3FFFFFFF, 0x40000000},
        // A map's own connections are tried before its sub-maps.
        {&fixture_outer_map, "outer", 51, 0xD0000000, 0xD0000FFF, 0x1000},
        {&fixture_outer_map, "outer", 50, 0xA0000000, 0xA0000FFF, 0x1000},
        // The first connection for 60 wins over the shadowed one behind it.
        {&fixture_outer_map, "outer", 60, 0xB0000000, 0xB0000FFF, 0x1000},
        // An accessor value of 0xFFFFFFFF counts as not found: the search goes on into the sub-map.
        {&fixture_outer_map, "outer", 62, 0xA0003000, 0xA0003FFF, 0x1000},
        {&fixture_outer_map, "outer", 99, U, U, 1},
        // Of two sub-maps found in one map, the one found last is searched first.
        {&fixture_fork_map, "fork", 80, 0x1100, 0x11FF, 0x100},
        // Sub-maps that refer back to an ancestor: the search ends.
        {&fixture_cycle_a, "cycle_a", 71, 0x10000, 0x1FFFF, 0x10000},
        {&fixture_cycle_a, "cycle_a", 99, U, U, 1},
        {&fixture_empty_map, "empty", 43, U, U, 1},
        {nullptr, "null", 43, U, U, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.map_name) + " id " + std::to_string(c.id));
        EXPECT_EQ(ombrixlib_global::get_base_address(c.id, c.map), c.base);
        EXPECT_EQ(ombrixlib_global::get_high_address(c.id, c.map), c.high);
        EXPECT_EQ(ombrixlib_global::get_size(c.id, c.map), c.size);
        EXPECT_EQ(ombrixlib_global::is_offset_valid(c.id, c.map, 0), c.size != 0);
        EXPECT_EQ(ombrixlib_global::is_offset_valid(c.id, c.map, c.size - 1), c.size != 0);
        EXPECT_FALSE(ombrixlib_global::is_offset_valid(c.id, c.map, c.size));
    }
}

TEST(RegistryFixture, UnknownValues) {
    EXPECT_EQ(ombrixlib_global::unknown_address(), 0xFFFFFFFFu);
    EXPECT_EQ(ombrixlib_global::unknown_id(), 0xFFFFFFFFu);
    EXPECT_EQ(static_cast<uint8_t>(ombrixlib_global::unknown_priority()), 0xFF);
}
