#include "cpp/address_range_helper.h"

#include "cpp/address_range_loader.h"
#include "cpp/configuration_key.h"

namespace address_range_helper {

address_range get_address_range(std::string name) {
    const address_range_loader loader(name + "_range");
    if (loader.has_information()) return loader.get();
    // Without it, a behaviour object ("pic0_services") finds its structural module's window ("pic0_range").
    return address_range_loader(configuration_key(name) + "_range").get();
}

uint32_t get_size(address_range range) { return range.high - range.base + 1u; }

}  // namespace address_range_helper
