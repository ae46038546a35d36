#include "cpp/abstract_module_service.h"

#include <utility>

#include "cpp/OmbrixDisplayImpl.h"
#include "cpp/abstract_module.h"
#include "cpp/configuration_lookup.h"

namespace {
const char* const kSource = "cpp/abstract_module_service";
}  // namespace

abstract_module_service::abstract_module_service(abstract_module* owner, std::string name, unsigned id,
                                                 unsigned char priority, sc_core::sc_time period,
                                                 bool verbose)
    : owner(owner), name(std::move(name)), id(id), period(period), priority(priority), verbose(verbose) {
    // The bare name here would be the constructor parameter, which has already been moved from, so
    // the member has to be reached through this->name.
    if (!has_information(this->name)) {
        stop_for_missing_configuration(kSource, 21, this->name.c_str(),
                                       "Cannot find Module's configuration file\n");
        return;
    }
    const ModuleRoutingInfo info = load_information(this->name);
    // Read rows go in before write rows, and both fill the shared destinations map, so a write row
    // overrides the software flag that a read row gave the same destination.
    load_module_communications(info.module_read_routes, module_read_routes, "Module read");
    load_module_communications(info.module_write_routes, module_write_routes, "Module write");
    load_register_communications(info.register_read_routes, register_read_routes, "Register read");
    load_register_communications(info.register_write_routes, register_write_routes, "Register write");
    load_device_communications(info.device_routes);
}

abstract_module_service::~abstract_module_service() = default;

const int abstract_module_service::report_lines::module_route_ignored = __LINE__;
void abstract_module_service::load_module_communications(const std::vector<RoutingInfo>& rows,
                                                         module_route_map& routes, const char* kind) {
    for (const RoutingInfo& row : rows) {
        if (!is_port_index_acceptable(row.port_index)) {
            OmbrixPrintError(kSource, report_lines::module_route_ignored, name.c_str(),
                             "%s route to %d ignored: port index %d is outside 0..31.\n", kind,
                             row.destination_id, row.port_index);
            continue;
        }
        const uint32_t destination = static_cast<uint32_t>(row.destination_id);
        routes[{destination, row.data_width}] = row.port_index;
        // Shared by both directions: the last row naming a destination decides.
        destinations[destination] = row.is_sw ? 1 : 0;
    }
}

const int abstract_module_service::report_lines::register_route_ignored = __LINE__;
void abstract_module_service::load_register_communications(const std::vector<RoutingInfo>& rows,
                                                           std::map<uint32_t, uint32_t>& routes,
                                                           const char* kind) {
    for (const RoutingInfo& row : rows) {
        if (!is_port_index_acceptable(row.port_index)) {
            OmbrixPrintError(kSource, report_lines::register_route_ignored, name.c_str(),
                             "%s route to register file %d ignored: port index %d is outside 0..31.\n", kind,
                             row.destination_id, row.port_index);
            continue;
        }
        routes[static_cast<uint32_t>(row.destination_id)] = static_cast<uint32_t>(row.port_index);
    }
}

const int abstract_module_service::report_lines::device_route_port_ignored = __LINE__;
const int abstract_module_service::report_lines::device_route_width_ignored = __LINE__;
void abstract_module_service::load_device_communications(const std::vector<DeviceInfo>& rows) {
    for (const DeviceInfo& row : rows) {
        if (!is_port_index_acceptable(row.port_index)) {
            OmbrixPrintError(kSource, report_lines::device_route_port_ignored, name.c_str(),
                             "Device route %d ignored: port index %d is outside 0..31.\n", row.device_info_id,
                             row.port_index);
            continue;
        }
        // The transfer is split into accesses of this many bytes.
        if (row.interconnect_width <= 0) {
            OmbrixPrintError(kSource, report_lines::device_route_width_ignored, name.c_str(),
                             "Device route %d ignored: interconnect width %d is not positive.\n",
                             row.device_info_id, row.interconnect_width);
            continue;
        }
        for (int32_t device : row.device_ids) {
            device_routes[static_cast<uint32_t>(device)] = {row.port_index, row.device_info_id,
                                                            row.interconnect_width};
        }
    }
}

bool abstract_module_service::is_destination_sw(unsigned destination) const {
    // Uses find rather than operator[], so asking about an unknown destination adds no entry; such
    // a destination counts as hardware.
    const auto it = destinations.find(destination);
    return it != destinations.end() && it->second == 1;
}

int abstract_module_service::get_port_index(unsigned destination, unsigned width,
                                            const module_route_map& routes) const {
    // Software tasks read and write whole 32-bit words whatever the element type.
    const int w = is_destination_sw(destination) ? software_width : static_cast<int>(width);
    const auto it = routes.find({destination, w});
    return it == routes.end() ? no_route : it->second;
}

bool abstract_module_service::isFifoReadPossible(unsigned destination, unsigned width) const {
    return get_port_index(destination, width, module_read_routes) != no_route;
}

bool abstract_module_service::isFifoWritePossible(unsigned destination, unsigned width) const {
    return get_port_index(destination, width, module_write_routes) != no_route;
}

sc_core::sc_port<generic_get_if>* abstract_module_service::getModuleReadPort(unsigned destination,
                                                                             unsigned width) {
    const int index = get_port_index(destination, width, module_read_routes);
    // The index is within 0..31 here, because loading rejects anything outside 0..32 and 32 is
    // turned into null. The owner keeps the port; callers only borrow the pointer.
    return index == no_route ? nullptr : &owner->module_read_ports[index];
}

sc_core::sc_port<generic_put_if>* abstract_module_service::getModuleWritePort(unsigned destination,
                                                                              unsigned width) {
    const int index = get_port_index(destination, width, module_write_routes);
    return index == no_route ? nullptr : &owner->module_write_ports[index];
}

sc_core::sc_mutex* abstract_module_service::getModuleReadPortMutex(unsigned destination, unsigned width) {
    const int index = get_port_index(destination, width, module_read_routes);
    // Locks are indexed by port, not by route, so two destinations routed through one port share a
    // lock. Read and write ports use separate arrays and do not block each other.
    return index == no_route ? nullptr : &read_port_locks[index];
}

sc_core::sc_mutex* abstract_module_service::getModuleWritePortMutex(unsigned destination, unsigned width) {
    const int index = get_port_index(destination, width, module_write_routes);
    return index == no_route ? nullptr : &write_port_locks[index];
}

// An absent register file and one stored with index 32 both come back as no_route, so callers need
// a single comparison.
int abstract_module_service::route_index(const std::map<uint32_t, uint32_t>& routes, unsigned register_file) {
    const auto it = routes.find(register_file);
    return it == routes.end() ? no_route : static_cast<int>(it->second);
}

bool abstract_module_service::isRegisterReadPossible(unsigned register_file) const {
    return route_index(register_read_routes, register_file) != no_route;
}

bool abstract_module_service::isRegisterWritePossible(unsigned register_file) const {
    return route_index(register_write_routes, register_file) != no_route;
}

sc_core::sc_port<register_read_if>* abstract_module_service::getRegisterReadPort(unsigned register_file) {
    const int index = route_index(register_read_routes, register_file);
    return index == no_route ? nullptr : &owner->register_read_ports[index];
}

sc_core::sc_port<register_write_if>* abstract_module_service::getRegisterWritePort(unsigned register_file) {
    const int index = route_index(register_write_routes, register_file);
    return index == no_route ? nullptr : &owner->register_write_ports[index];
}

bool abstract_module_service::has_device_route(unsigned device) const {
    const auto it = device_routes.find(device);
    // The width test matters although loading drops non-positive widths: the getters below can
    // insert a zero entry for an unrouted device, and its port 0 would otherwise pass as a route.
    return it != device_routes.end() && it->second.port_index != no_route &&
           it->second.interconnect_width > 0;
}

// operator[] inserts a zero entry for an unknown device, which is why this method is not const.
// The resulting 0 is also a valid port index, so has_device_route is what tells the two apart.
int abstract_module_service::get_device_index(unsigned device) { return device_routes[device].port_index; }

int abstract_module_service::get_device_interconnect_width(unsigned device) {
    return device_routes[device].interconnect_width;
}

bool abstract_module_service::has_information(std::string name) {
    return has_configuration(configFileInfo.modules, name);
}

ModuleRoutingInfo abstract_module_service::load_information(std::string name) {
    return load_configuration<ModuleRoutingInfo>(configFileInfo.modules, name);
}

template <typename Channel>
void abstract_module_service::resolve(const module_route_map& routes, sc_core::sc_port<Channel>* ports,
                                      port_lock* locks, std::vector<fifo_route<Channel>>& resolved) const {
    // Clearing lets the routes be resolved again, but it invalidates route pointers that
    // find_read_route or find_write_route handed out earlier.
    resolved.clear();
    for (const auto& route : routes) {
        // Index 32 lies one past the end of both the port and lock arrays, so these rows must be
        // skipped before indexing.
        if (route.second == no_route) continue;
        const uint32_t destination = route.first.destination;
        // The channel pointer is captured here, so a binding made later is not seen until the
        // routes are resolved again. The trailing 0 marks the channel width as not yet known.
        resolved.push_back({destination, route.first.width, is_destination_sw(destination),
                            ports[route.second].get_interface(0), &locks[route.second], 0});
    }
}

// The flag stops the find methods from resolving on later calls, so a first call made before the
// ports are bound would leave its early channel pointers in use.
void abstract_module_service::resolve_fifo_routes() {
    resolve(module_read_routes, owner->module_read_ports, read_port_locks, resolved_read_routes);
    resolve(module_write_routes, owner->module_write_ports, write_port_locks, resolved_write_routes);
    routes_resolved = true;
}
