// The platform's tables as the registry reads them.
#include <gtest/gtest.h>

#include <tlm>

#include "cpp/ombrixlib_global.h"
#include "platform/bus_addresses.h"

namespace {

constexpr uint32_t U = 0xFFFFFFFFu;

}  // namespace

TEST(PlatformTables, ComponentKindsAndByteOrders) {
    // The platform's id table: kind 1 module, 2 device, 3 processor FIFO adapter, 4 register file; only the
    // software tasks 1, 4, 7 and 8 are little-endian, everything else has no byte order (the host's).
    struct Case {
        uint32_t id;
        uint32_t type;
        uint32_t endianness;
    };
    const Case cases[] = {
        {1, 1, 0},  {2, 1, U},  {3, 4, U},  {4, 1, 0},  {5, 1, U},  {6, 1, U},  {7, 1, 0},  {8, 1, 0},
        {9, 2, U},  {10, 2, U}, {11, 2, U}, {12, 2, U}, {13, 2, U}, {14, 2, U}, {15, 3, U}, {16, 2, U},
        {17, 2, U}, {18, 2, U}, {19, 2, U}, {20, 2, U}, {21, 2, U}, {22, 2, U}, {23, 2, U}, {24, 2, U},
        {25, 2, U}, {26, 2, U}, {27, 2, U}, {0, 0, U},  {28, 0, U},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ombrixlib_global::get_type(c.id), c.type) << "id " << c.id;
        EXPECT_EQ(ombrixlib_global::get_endianness_internal(c.id), c.endianness) << "id " << c.id;
    }
    EXPECT_EQ(ombrixlib_global::get_endianness(1), tlm::TLM_LITTLE_ENDIAN);
    EXPECT_EQ(ombrixlib_global::get_endianness(9), tlm::get_host_endianness());
}

TEST(PlatformTables, Windows) {
    struct Case {
        uint32_t id;
        uint32_t base, high, size;
        uint32_t reserved_base;
    };
    const Case cases[] = {
        {15, 0xA4000000, 0xA4000FFF, 0x1000, U},
        {16, 0xA4001000, 0xA4001FFF, 0x1000, U},
        {19, 0xA4003000, 0xA4003FFF, 0x1000, U},
        {22, 0xA4002000, 0xA4002FFF, 0x1000, U},
        // Device accesses to the DDR start at its reserved base; the offset check uses its own window.
        {9, 0x00000000, 0x3FFFFFFF, 0x40000000, 0x10000000},
        {3, U, U, 1, U},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("id " + std::to_string(c.id));
        EXPECT_EQ(ombrixlib_global::get_base_address(c.id), c.base);
        EXPECT_EQ(ombrixlib_global::get_high_address(c.id), c.high);
        EXPECT_EQ(ombrixlib_global::get_size(c.id), c.size);
        EXPECT_EQ(ombrixlib_global::get_reserved_base_address(c.id), c.reserved_base);
    }
    EXPECT_EQ(ombrixlib_global::get_reserved_high_address(9), 0x7FFFFFFFu);
    EXPECT_TRUE(ombrixlib_global::is_offset_valid(9, 0x3FFFFFFF));
    EXPECT_FALSE(ombrixlib_global::is_offset_valid(9, 0x40000000));
}

TEST(PlatformTables, InterconnectMaps) {
    struct Case {
        const ombrixlib_global::bus_container* map;
        const char* map_name;
        uint32_t address;
        uint32_t id;
    };
    const auto* ps = &zynq_ultrascale_interconnect0_container;
    const auto* pl = &axi4_interconnect0_container;
    const Case cases[] = {
        {ps, "processing side", 0x10000000, 9},
        {ps, "processing side", 0x3FFFFFFF, 9},
        {ps, "processing side", 0x40000000, U},
        // The bridge window to the logic side carries no id and no nested map.
        {ps, "processing side", 0xA4000010, U},
        {ps, "processing side", 0xAFFFFFFF, U},
        {ps, "processing side", 0xB0000000, U},
        {pl, "logic side", 0xA4000010, 15},
        {pl, "logic side", 0xA4001FFF, 16},
        {pl, "logic side", 0xA4002000, 22},
        {pl, "logic side", 0xA4003FFC, 19},
        // Above the last logic-side window but still inside the processing side's bridge window.
        {pl, "logic side", 0xA4004000, U},
        {pl, "logic side", 0xAFFFFFFF, U},
        {pl, "logic side", 0x10000000, U},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ombrixlib_global::get_id(c.address, c.map), c.id)
            << c.map_name << " " << std::hex << c.address;
    }
    // Port numbers of the logic-side map, in row order.
    ASSERT_EQ(pl->count, 4);
    const uint32_t ports[] = {0, 1, 2, 3};
    const uint32_t ids[] = {15, 16, 22, 19};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(pl->connections[i].port, ports[i]);
        EXPECT_EQ(pl->connections[i].target.id, ids[i]);
    }
    ASSERT_EQ(ps->count, 2);
    EXPECT_EQ(ps->connections[1].port, 1u);
    EXPECT_EQ(ombrixlib_global::get_base_address(16, pl), 0xA4001000u);
    EXPECT_EQ(ombrixlib_global::get_size(9, ps), 0x40000000u);
}
