#pragma once

#include <string>

#include "cpp/address_range.h"
#include "src/hw/src/json/headers/AddressRangeInfo.h"

// Reads the window stored under one key of the index's `address_ranges` map.
class address_range_loader {
public:
    explicit address_range_loader(std::string key);
    virtual ~address_range_loader() = default;

    bool has_information() const;
    // The key's record; the caller has tested that the key is present. A record that cannot be decoded ends
    // the process.
    AddressRangeInfo load_information() const;
    // The key's window, or {0, 0} when the key is absent (no message).
    address_range get() const;

private:
    std::string m_key;
};
