#include "cpp/address_range_helper.h"

#include "cpp/address_range_loader.h"

namespace address_range_helper {

address_range get_address_range(std::string name) {
    static const std::string services = "_services";
    std::string key = name + "_range";
    const address_range_loader loader(key);
    const std::string::size_type at = key.find(services);
    if (at != std::string::npos && !loader.has_information()) {
        key.erase(at, services.size());
        return address_range_loader(key).get();
    }
    return loader.get();
}

uint32_t get_size(address_range range) { return range.high - range.base + 1u; }

}  // namespace address_range_helper
