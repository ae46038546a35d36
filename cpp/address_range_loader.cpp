#include "cpp/address_range_loader.h"

#include <utility>

#include "cpp/configuration_lookup.h"

address_range_loader::address_range_loader(std::string key) : m_key(std::move(key)) {}

bool address_range_loader::has_information() const {
    return has_configuration(configFileInfo.address_ranges, m_key);
}

AddressRangeInfo address_range_loader::load_information() const {
    return load_configuration<AddressRangeInfo>(configFileInfo.address_ranges, m_key);
}

address_range address_range_loader::get() const {
    if (!has_information()) return address_range{0, 0};
    const AddressRangeInfo info = load_information();
    // Windows are 32-bit. Wider values keep their low 32 bits without a message, on purpose: a configured
    // 0x1A4000000 means 0xA4000000.
    return address_range{static_cast<uint32_t>(info.base_address), static_cast<uint32_t>(info.high_address)};
}
