/*
 * Looks the slave's window up once at construction and answers base and size from that stored
 * copy.
 */
#include "cpp/abstract_slave_service.h"

#include <utility>

#include "cpp/address_range_helper.h"

abstract_slave_service::abstract_slave_service(std::string name)
    : range(address_range_helper::get_address_range(std::move(name))) {}

abstract_slave_service::~abstract_slave_service() = default;

uint32_t abstract_slave_service::get_base_address() const { return range.base; }

// An absent entry, {0, 0}, yields size 1.
uint32_t abstract_slave_service::get_size() const { return address_range_helper::get_size(range); }
