/*
 * Answers questions about the platform in two ways: by scanning flat tables for a component id,
 * and by walking an interconnect's address map, whose connections can lead to further maps. A miss
 * comes back as a sentinel value instead of an error, and the size and offset checks calculate
 * directly with whatever the lookups return. The base and high lookups over a map share one search
 * and differ only in the accessor they pass to it.
 */
#include "cpp/ombrixlib_global.h"

#include <set>
#include <vector>

namespace {

const ombrixlib_global::addr* find_row(const ombrixlib_global::addr_container& table, uint32_t id) {
    for (uint32_t i = 0; i < table.count; ++i) {
        if (table.rows[i].id == id) return &table.rows[i];
    }
    return nullptr;
}

const component_spec* find_component(uint32_t id) {
    for (uint32_t i = 0; i < components.count; ++i) {
        if (components.rows[i].id == id) return &components.rows[i];
    }
    return nullptr;
}

uint32_t base_of(const ombrixlib_global::addr& a) { return a.base; }
uint32_t high_of(const ombrixlib_global::addr& a) { return a.high; }

}  // namespace

uint32_t ombrixlib_global::get_base_address(uint32_t id) {
    const addr* row = find_row(addressable_component_container, id);
    return row != nullptr ? row->base : unknown_address();
}

uint32_t ombrixlib_global::get_high_address(uint32_t id) {
    const addr* row = find_row(addressable_component_container, id);
    return row != nullptr ? row->high : unknown_address();
}

// The + 1 is there because high is inclusive: a window from 0x1000 to 0x1FFF has size 0x1000.
uint32_t ombrixlib_global::get_size(uint32_t id) { return get_high_address(id) - get_base_address(id) + 1u; }

// With size 0x1000 the offsets 0 to 0xFFF pass; a size that wrapped to 0 lets none pass.
bool ombrixlib_global::is_offset_valid(uint32_t id, uint32_t offset) { return offset < get_size(id); }

uint32_t ombrixlib_global::get_reserved_base_address(uint32_t id) {
    const addr* row = find_row(reserved_address_range_container, id);
    return row != nullptr ? row->base : unknown_address();
}

uint32_t ombrixlib_global::get_reserved_high_address(uint32_t id) {
    const addr* row = find_row(reserved_address_range_container, id);
    return row != nullptr ? row->high : unknown_address();
}

tlm::tlm_endianness ombrixlib_global::get_endianness(uint32_t id) {
    switch (get_endianness_internal(id)) {
        case 0:
            return tlm::TLM_LITTLE_ENDIAN;
        case 1:
            return tlm::TLM_BIG_ENDIAN;
        // Taken for an unknown id, whose code is 0xFFFFFFFF, and for any other code than 0 and 1.
        default:
            return tlm::get_host_endianness();
    }
}

uint32_t ombrixlib_global::get_endianness_internal(uint32_t id) {
    const component_spec* row = find_component(id);
    return row != nullptr ? row->endianness : 0xFFFFFFFFu;
}

uint32_t ombrixlib_global::get_type(uint32_t id) {
    const component_spec* row = find_component(id);
    return row != nullptr ? row->type : 0u;
}

uint32_t ombrixlib_global::get_id(uint32_t address, const void* map) {
    const bus_container* current = static_cast<const bus_container*>(map);
    for (unsigned int depth = 0; current != nullptr && depth < max_map_depth; ++depth) {
        const bus_connection* hit = nullptr;
        for (uint32_t i = 0; i < current->count; ++i) {
            const addr& window = current->connections[i].target;
            if (window.base <= address && address <= window.high) {
                hit = &current->connections[i];
                break;
            }
        }
        // No return to the outer map when the sub-map has no match.
        if (hit == nullptr) return unknown_id();
        // Without a sub-map the target itself owns the address. With one, the target's id is
        // passed over and the same unshifted address is compared again, so sub-map windows must
        // hold absolute addresses.
        if (hit->sub == nullptr) return hit->target.id;
        current = hit->sub;
    }
    // Reached for a null map and after max_map_depth levels without an owner.
    return unknown_id();
}

uint32_t ombrixlib_global::get_address(uint32_t id, const void* map, accessor value) {
    uint32_t result = unknown_address();
    std::vector<const bus_container*> stack;
    std::set<const bus_container*> visited;
    if (map != nullptr) stack.push_back(static_cast<const bus_container*>(map));
    while (!stack.empty()) {
        const bus_container* current = stack.back();
        stack.pop_back();
        // Marking a map here keeps it from being pushed again, which ends the search when maps
        // lead back to each other.
        visited.insert(current);
        // Once a value is found, the maps left on the stack are popped without being scanned.
        if (result != unknown_address()) continue;
        for (uint32_t i = 0; i < current->count; ++i) {
            const bus_connection& connection = current->connections[i];
            if (connection.target.id == id) {
                result = value(connection.target);
                // A matching row whose value is itself 0xFFFFFFFF counts as not found, so the scan
                // goes on.
                if (result != unknown_address()) break;
            } else if (connection.sub != nullptr && visited.count(connection.sub) == 0) {
                // The stack is last in, first out: of several sub-maps in one map, the one in the
                // last row is searched first.
                stack.push_back(connection.sub);
            }
        }
    }
    return result;
}

uint32_t ombrixlib_global::get_base_address(uint32_t id, const void* map) {
    return get_address(id, map, base_of);
}

uint32_t ombrixlib_global::get_high_address(uint32_t id, const void* map) {
    return get_address(id, map, high_of);
}

uint32_t ombrixlib_global::get_size(uint32_t id, const void* map) {
    const uint32_t high = get_high_address(id, map);
    return high - get_base_address(id, map) + 1u;
}

bool ombrixlib_global::is_offset_valid(uint32_t id, const void* map, uint32_t offset) {
    return offset < get_size(id, map);
}
