#pragma once

// Address decoder of an interconnect, as the routing core sees it.
class interconnect_address_if {
public:
    virtual ~interconnect_address_if() = default;
    // Component id owning the address (for monitoring), through nested maps.
    virtual unsigned int get_id(unsigned int address) const = 0;
    // Slave port of the first map entry holding the address; 0xFFFFFFFF when none does.
    virtual unsigned int get_slave_index(unsigned int address) = 0;
    virtual unsigned int get_number_of_slave() = 0;
};
