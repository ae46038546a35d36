#pragma once

#include "cpp/interconnect_address_if.h"

// Address decoding over one of the platform's interconnect address maps (an ombrixlib_global::bus_container,
// which lives for the whole run). A null map counts as empty.
class generic_interconnect_address : public interconnect_address_if {
public:
    explicit generic_interconnect_address(const void* map);

    unsigned int get_id(unsigned int address) const override;
    // Scans this map only: a window with a sub-map is routed to its own port, the next interconnect decodes
    // further.
    unsigned int get_slave_index(unsigned int address) override;
    // The port of the last entry; 0 for an empty map.
    unsigned int get_number_of_slave() override;

private:
    const void* map;
};
