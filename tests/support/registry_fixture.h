#pragma once

#include "cpp/ombrixlib_global.h"

// Registry tables for tests, in place of the platform's (link `test_registry_fixture` instead of
// `ombrix::platform_tables`). They define addressable_component_container, reserved_address_range_container
// and components with the rows below, and a few address maps. Expected values in tests come from these
// comments.
//
// addressable_component_container          reserved_address_range_container   components (id, endianness,
// type)
//   row id  base        high                 row id  base        high           row id  end.        type
//   0   40  0x00001000  0x00001FFF           0   43  0x10000000  0x7FFFFFFF     0   40  0           2
//   1   41  0x00002000  0x000020FF           1   43  0x20000000  0x2FFFFFFF     1   41  1           2
//   2   40  0x00009000  0x00009FFF (shadow)  2   41  0x80000000  0x800000FF     2   40  1 (shadow)  4
//   3   42  0x00000000  0xFFFFFFFF                                              3   42  0xFFFFFFFF  2
//   4   43  0x00000000  0x3FFFFFFF                                              4   43  0xFFFFFFFF  2
//                                                                               5   44  7           1
//                                                                               6   45  0           3
//                                                                               7   46  0xFFFFFFFF  4
//                                                                               8   47  0           1
// So: 40 is a 4 KiB device (little-endian), 41 a 256-byte device (big-endian) with a reserved range, 42 spans
// the whole 32-bit space (size 0), 43 a 1 GiB memory whose device accesses start at 0x10000000; 44 to 47 have
// no window. Ids 48 and up are in no table.
//
// Address maps (port, {id, low, high}, sub-map):
//   fixture_outer_map                                   fixture_inner_map
//     0  {43, 0x00000000, 0x3FFFFFFF}  -                  0  {50, 0xA0000000, 0xA0000FFF}  -
//     1  {unknown, 0xA0000000, 0xAFFFFFFF}  inner         1  {51, 0xA0001000, 0xA0001FFF}  -
//     2  {60, 0xB0000000, 0xB0000FFF}  -                  2  {52, 0xA0001800, 0xA0002FFF}  - (overlaps 1)
//     3  {61, 0xB0000000, 0xB00000FF}  - (shadowed)       3  {62, 0xA0003000, 0xA0003FFF}  -
//     4  {unknown, 0xC0000000, 0xC0000FFF}  -
//     5  {51, 0xD0000000, 0xD0000FFF}  -
//     6  {62, 0xFFFFFFFF, 0xFFFFFFFF}  - (base and high read as unknown)
//   fixture_cycle_a: 0 {unknown, 0x0, 0xFFFF} -> fixture_cycle_b
//   fixture_cycle_b: 0 {unknown, 0x0, 0xFFFF} -> fixture_cycle_a;  1 {71, 0x10000, 0x1FFFF}  -
//   fixture_fork_map: 0 {unknown, 0x0000, 0x0FFF} -> fixture_left_map;  1 {unknown, 0x1000, 0x1FFF} -> right
//   fixture_left_map: 0 {80, 0x0100, 0x01FF}        fixture_right_map: 0 {80, 0x1100, 0x11FF}
//   fixture_empty_map: no connections.

extern const ombrixlib_global::bus_container fixture_outer_map;
extern const ombrixlib_global::bus_container fixture_inner_map;
extern const ombrixlib_global::bus_container fixture_cycle_a;
extern const ombrixlib_global::bus_container fixture_cycle_b;
extern const ombrixlib_global::bus_container fixture_fork_map;
extern const ombrixlib_global::bus_container fixture_left_map;
extern const ombrixlib_global::bus_container fixture_right_map;
extern const ombrixlib_global::bus_container fixture_empty_map;
