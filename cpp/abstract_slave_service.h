#pragma once

#include <cstdint>
#include <string>

#include "cpp/address_range.h"

// The bus window of a memory-mapped slave, read once from the configuration.
class abstract_slave_service {
public:
    // `name` is the slave's constructor name: the window is its "_range" entry, or, for a behaviour module
    // whose name holds "_services", its structural module's entry. No entry gives the window {0, 0}.
    explicit abstract_slave_service(std::string name);
    virtual ~abstract_slave_service();

    uint32_t get_base_address() const;
    uint32_t get_size() const;

private:
    address_range range;
};
