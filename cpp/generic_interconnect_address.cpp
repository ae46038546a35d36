/*
 * Decodes addresses over one map. get_id hands the address to the global lookup, while
 * get_slave_index scans this map's entries itself; both work on the same untyped pointer.
 */
#include "cpp/generic_interconnect_address.h"

#include "cpp/ombrixlib_global.h"

namespace {

const ombrixlib_global::bus_container* as_map(const void* map) {
    return static_cast<const ombrixlib_global::bus_container*>(map);
}

}  // namespace

generic_interconnect_address::generic_interconnect_address(const void* map) : map(map) {}

unsigned int generic_interconnect_address::get_id(unsigned int address) const {
    return ombrixlib_global::get_id(address, map);
}

unsigned int generic_interconnect_address::get_slave_index(unsigned int address) {
    const ombrixlib_global::bus_container* m = as_map(map);
    if (m == nullptr) return ombrixlib_global::unknown_address();
    for (unsigned int i = 0; i < m->count; ++i) {
        const ombrixlib_global::bus_connection& c = m->connections[i];
        // Both bounds are inclusive: with base 0x1000 and high 0x1FFF, address 0x1FFF matches and
        // 0x2000 does not. Where windows overlap, the earlier entry wins.
        if (c.target.base <= address && address <= c.target.high) return c.port;
    }
    return ombrixlib_global::unknown_address();
}

unsigned int generic_interconnect_address::get_number_of_slave() {
    const ombrixlib_global::bus_container* m = as_map(map);
    if (m == nullptr || m->count == 0) return 0;
    return m->connections[m->count - 1].port;
}
