/*
 * Defines the component, address and bus tables as small fixed data. Each container pairs a row
 * array with its row count, and a bus row may point to another container, which forms the nested,
 * cyclic and forked maps. Many rows overlap or repeat an id on purpose of contrast, so changing
 * one can alter which rows match an address or id.
 */
#include "tests/support/registry_fixture.h"

namespace {

using addr = ombrixlib_global::addr;
using connection = ombrixlib_global::bus_connection;
constexpr uint32_t kUnknown = 0xFFFFFFFFu;

// The ranges overlap across ids: 0x00001000 lies in a row of 40, in 42, which spans all 32 bits,
// and in 43. Id 40 has two separate ranges.
const addr addressable_rows[] = {
    {40, 0x00001000u, 0x00001FFFu}, {41, 0x00002000u, 0x000020FFu}, {40, 0x00009000u, 0x00009FFFu},
    {42, 0x00000000u, 0xFFFFFFFFu}, {43, 0x00000000u, 0x3FFFFFFFu},
};

// The first range of 43 runs past the end of its addressable range, 0x3FFFFFFF, and the second
// lies wholly inside the first. The range of 41 does not touch its addressable one.
const addr reserved_rows[] = {
    {43, 0x10000000u, 0x7FFFFFFFu},
    {43, 0x20000000u, 0x2FFFFFFFu},
    {41, 0x80000000u, 0x800000FFu},
};

// Id 40 has two rows with different values, and ids 44 to 47 have no addressable row.
const component_spec component_rows[] = {
    {40, 0, 2}, {41, 1, 2}, {40, 1, 4},        {42, kUnknown, 2}, {43, kUnknown, 2},
    {44, 7, 1}, {45, 0, 3}, {46, kUnknown, 4}, {47, 0, 1},
};

// 51 and 52 overlap from 0xA0001800 to 0xA0001FFF, so 0xA0001900 matches both.
const connection inner_rows[] = {
    {0, {50, 0xA0000000u, 0xA0000FFFu}, nullptr},
    {1, {51, 0xA0001000u, 0xA0001FFFu}, nullptr},
    {2, {52, 0xA0001800u, 0xA0002FFFu}, nullptr},
    {3, {62, 0xA0003000u, 0xA0003FFFu}, nullptr},
};

// 60 and 61 start at the same address, and 51 and 62 also occur in the inner map. Row 4 has
// neither an id of its own nor a nested map. The last row is the single top address, where adding
// 1 to the end wraps to 0 in 32 bits.
const connection outer_rows[] = {
    {0, {43, 0x00000000u, 0x3FFFFFFFu}, nullptr},
    {1, {kUnknown, 0xA0000000u, 0xAFFFFFFFu}, &fixture_inner_map},
    {2, {60, 0xB0000000u, 0xB0000FFFu}, nullptr},
    {3, {61, 0xB0000000u, 0xB00000FFu}, nullptr},
    {4, {kUnknown, 0xC0000000u, 0xC0000FFFu}, nullptr},
    {5, {51, 0xD0000000u, 0xD0000FFFu}, nullptr},
    {6, {62, 0xFFFFFFFFu, 0xFFFFFFFFu}, nullptr},
};

// The two cycle maps point at each other over the same range, so a walk that follows nested maps
// needs its own stop.
const connection cycle_a_rows[] = {
    {0, {kUnknown, 0x0u, 0xFFFFu}, &fixture_cycle_b},
};

const connection cycle_b_rows[] = {
    {0, {kUnknown, 0x0u, 0xFFFFu}, &fixture_cycle_a},
    {1, {71, 0x10000u, 0x1FFFFu}, nullptr},
};

// Both branches hold id 80, at 0x0100 and 0x1100, so a search by id has two matches.
const connection fork_rows[] = {
    {0, {kUnknown, 0x0000u, 0x0FFFu}, &fixture_left_map},
    {1, {kUnknown, 0x1000u, 0x1FFFu}, &fixture_right_map},
};

const connection left_rows[] = {{0, {80, 0x0100u, 0x01FFu}, nullptr}};
const connection right_rows[] = {{0, {80, 0x1100u, 0x11FFu}, nullptr}};

template <typename T, size_t N>
constexpr uint32_t count_of(const T (&)[N]) {
    return static_cast<uint32_t>(N);
}

}  // namespace

const ombrixlib_global::addr_container addressable_component_container = {count_of(addressable_rows),
                                                                          addressable_rows};
const ombrixlib_global::addr_container reserved_address_range_container = {count_of(reserved_rows),
                                                                           reserved_rows};
const ombrixlib_global::component_container components = {count_of(component_rows), component_rows};

const ombrixlib_global::bus_container fixture_outer_map = {static_cast<uint8_t>(count_of(outer_rows)),
                                                           outer_rows};
const ombrixlib_global::bus_container fixture_inner_map = {static_cast<uint8_t>(count_of(inner_rows)),
                                                           inner_rows};
const ombrixlib_global::bus_container fixture_cycle_a = {1, cycle_a_rows};
const ombrixlib_global::bus_container fixture_cycle_b = {2, cycle_b_rows};
const ombrixlib_global::bus_container fixture_fork_map = {2, fork_rows};
const ombrixlib_global::bus_container fixture_left_map = {1, left_rows};
const ombrixlib_global::bus_container fixture_right_map = {1, right_rows};
// The row pointer is null, so a reader must check the count first.
const ombrixlib_global::bus_container fixture_empty_map = {0, nullptr};
