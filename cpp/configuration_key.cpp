/*
 * Cuts the first "_services" out of a name: "bus_services" becomes "bus", other names pass
 * unchanged.
 */
#include "cpp/configuration_key.h"

std::string configuration_key(std::string services_name) {
    static const std::string services = "_services";
    const std::string::size_type at = services_name.find(services);
    if (at != std::string::npos) services_name.erase(at, services.size());
    return services_name;
}
