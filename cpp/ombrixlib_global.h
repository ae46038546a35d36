#pragma once

#include <cstdint>
#include <tlm>

#include "cpp/component_spec.h"

// Read-only registry of the platform: the window of each addressable component, reserved ranges, component
// kinds and byte orders, and the owner of an address in an interconnect's address map.
//
// The tables are global constant data that the library does not define: a program that uses these lookups
// links exactly one table set, the platform's (`ombrix_platform_tables` in platform/) or a test fixture
// (`test_registry_fixture` in tests/support). Every lookup scans its table in row order and the first
// matching row wins. Missing ids and addresses give 0xFFFFFFFF, a missing type 0, a missing endianness the
// host's. Lookups allocate nothing (but get_address) and may run on any thread.
class ombrixlib_global {
public:
    struct addr {
        uint32_t id;
        uint32_t base;
        uint32_t high;  // inclusive
    };

    struct addr_container {
        uint32_t count;
        const addr* rows;
    };

    struct component_container {
        uint32_t count;
        const component_spec* rows;
    };

    struct bus_container;

    // One output of an interconnect: the port, the component and window behind it, and the address map of a
    // further interconnect behind that window (or null).
    struct bus_connection {
        uint32_t port;
        addr target;
        const bus_container* sub;
    };

    // One interconnect's address map. The interconnects receive it as an untyped pointer.
    struct bus_container {
        uint8_t count;
        const bus_connection* connections;
    };

    using accessor = uint32_t (*)(const addr&);

    // Over addressable_component_container.
    static uint32_t get_base_address(uint32_t id);
    static uint32_t get_high_address(uint32_t id);
    // high - base + 1 in 32 bits: 1 for an unknown id, and 0 for the window 0..0xFFFFFFFF (kept as the
    // library always answered it: callers treat such a window as having no valid offset).
    static uint32_t get_size(uint32_t id);
    static bool is_offset_valid(uint32_t id, uint32_t offset);

    // Over reserved_address_range_container.
    static uint32_t get_reserved_base_address(uint32_t id);
    static uint32_t get_reserved_high_address(uint32_t id);

    // Over components.
    static tlm::tlm_endianness get_endianness(uint32_t id);
    static uint32_t get_endianness_internal(uint32_t id);
    static uint32_t get_type(uint32_t id);

    // Over an address map (a `const bus_container*`; null counts as an empty map).
    // The id of the component that owns `address`, descending into the sub-map of the first matching window.
    static uint32_t get_id(uint32_t address, const void* map);
    // Depth-first search for the first connection with `id` whose accessor value is known; the connections of
    // a map are tried before its sub-maps. Maps already visited are skipped.
    static uint32_t get_address(uint32_t id, const void* map, accessor value);
    static uint32_t get_base_address(uint32_t id, const void* map);
    static uint32_t get_high_address(uint32_t id, const void* map);
    static uint32_t get_size(uint32_t id, const void* map);
    static bool is_offset_valid(uint32_t id, const void* map, uint32_t offset);

    static constexpr uint32_t unknown_address() { return 0xFFFFFFFFu; }
    static constexpr uint32_t unknown_id() { return 0xFFFFFFFFu; }
    static constexpr uint32_t unknown_priority() { return 0xFFFFFFFFu; }

    // get_id gives up below this many nested maps, so a map that leads back to itself cannot hang it.
    static constexpr unsigned int max_map_depth = 64;
};

// The tables, defined by the platform (or a test fixture).
extern const ombrixlib_global::addr_container addressable_component_container;
extern const ombrixlib_global::addr_container reserved_address_range_container;
extern const ombrixlib_global::component_container components;
