#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <systemc>
#include <vector>

#include "cpp/generic_get_if.h"
#include "cpp/generic_put_if.h"
#include "cpp/port_lock.h"
#include "cpp/register_read_if.h"
#include "cpp/register_write_if.h"
#include "src/hw/src/json/headers/ModuleRoutingInfo.h"

class abstract_module;

// Routing state of a hardware module: which of its ports reaches a destination module or task, a register
// file or a device, and one lock per FIFO port. Loaded once from the module's configuration record.
class abstract_module_service {
public:
    // Port index that stands for "no route" (the port arrays have 32 elements).
    static constexpr int no_route = 32;
    // Software tasks read and write whole 32-bit words: their routes are looked up with this width.
    static constexpr int software_width = 4;

    struct _module_key_type {
        uint32_t destination;
        int width;
        bool operator<(const _module_key_type& other) const {
            return destination != other.destination ? destination < other.destination : width < other.width;
        }
    };
    // 1 when the destination is a software task, 0 when it is hardware.
    typedef uint32_t destination_type;
    struct device_type {
        int port_index;
        int device_info_id;
        int interconnect_width;
    };
    typedef std::map<_module_key_type, int> module_route_map;
    // A FIFO route as the module API takes it: the channel bound to the route's port and the port's lock.
    template <typename Channel>
    struct fifo_route {
        uint32_t destination;
        int width;
        bool software;
        Channel* channel;
        port_lock* lock;
        // The channel's word width once it answered one; 0 until then. A bound channel's width is fixed, and
        // a terminated port answers 0 (after its report) on every call, so it is asked every time.
        unsigned channel_width;
    };

    // `name` is the module's constructor name, the key of its entry in the "modules" map of the index. A
    // missing entry is reported and ends the run when it starts; the tables then stay empty.
    abstract_module_service(abstract_module* owner, std::string name, unsigned id, unsigned char priority,
                            sc_core::sc_time period, bool verbose);
    virtual ~abstract_module_service();
    abstract_module_service(const abstract_module_service&) = delete;
    abstract_module_service& operator=(const abstract_module_service&) = delete;

    unsigned get_id() const { return id; }
    const sc_core::sc_time& get_period() const { return period; }
    unsigned char get_priority() const { return priority; }
    bool is_verbose() const { return verbose; }

    bool is_destination_sw(unsigned destination) const;
    // Port of {destination, width}, where software destinations are always asked with width 4; no_route when
    // there is none.
    int get_port_index(unsigned destination, unsigned width, const module_route_map& routes) const;

    bool isFifoReadPossible(unsigned destination, unsigned width) const;
    bool isFifoWritePossible(unsigned destination, unsigned width) const;
    // The port and lock of a route; ask only after isFifoReadPossible / isFifoWritePossible (null without a
    // route).
    sc_core::sc_port<generic_get_if>* getModuleReadPort(unsigned destination, unsigned width);
    sc_core::sc_port<generic_put_if>* getModuleWritePort(unsigned destination, unsigned width);
    sc_core::sc_mutex* getModuleReadPortMutex(unsigned destination, unsigned width);
    sc_core::sc_mutex* getModuleWritePortMutex(unsigned destination, unsigned width);

    // Resolves the FIFO routes to their channels and locks, once the ports are bound (end of elaboration),
    // so that a call looks its route up once.
    void resolve_fifo_routes();
    // The resolved route for {destination, width} under the rules of get_port_index; null without one. A
    // derived module whose own end_of_elaboration hides the base's gets its routes resolved at the first
    // call.
    fifo_route<generic_get_if>* find_read_route(unsigned destination, unsigned width) {
        if (!routes_resolved) resolve_fifo_routes();
        return find(resolved_read_routes, destination, width);
    }
    fifo_route<generic_put_if>* find_write_route(unsigned destination, unsigned width) {
        if (!routes_resolved) resolve_fifo_routes();
        return find(resolved_write_routes, destination, width);
    }

    bool isRegisterReadPossible(unsigned register_file) const;
    bool isRegisterWritePossible(unsigned register_file) const;
    // Ask only after the matching check (null without a route).
    sc_core::sc_port<register_read_if>* getRegisterReadPort(unsigned register_file);
    sc_core::sc_port<register_write_if>* getRegisterWritePort(unsigned register_file);

    // True when the device has a usable route: a port and a positive interconnect width.
    bool has_device_route(unsigned device) const;
    // An unrouted device answers from a zero entry {port 0, id 0, width 0}; width 0 means "no route".
    int get_device_index(unsigned device);
    int get_device_interconnect_width(unsigned device);

    bool has_information(std::string name);
    ModuleRoutingInfo load_information(std::string name);

    // The lines of the service's own reports of routing rows it ignores; each is the line of its
    // definition, just above the function that makes the report.
    struct report_lines {
        static const int module_route_ignored;
        static const int register_route_ignored;
        static const int device_route_port_ignored;
        static const int device_route_width_ignored;
    };

private:
    void load_module_communications(const std::vector<RoutingInfo>& rows, module_route_map& routes,
                                    const char* kind);
    void load_register_communications(const std::vector<RoutingInfo>& rows,
                                      std::map<uint32_t, uint32_t>& routes, const char* kind);
    void load_device_communications(const std::vector<DeviceInfo>& rows);
    // Port indices outside 0..31 would reach past the port and lock arrays; 32 is the "no route" mark.
    bool is_port_index_acceptable(int port_index) const { return port_index >= 0 && port_index <= no_route; }
    static int route_index(const std::map<uint32_t, uint32_t>& routes, unsigned register_file);
    template <typename Channel>
    void resolve(const module_route_map& routes, sc_core::sc_port<Channel>* ports, port_lock* locks,
                 std::vector<fifo_route<Channel>>& resolved) const;
    template <typename Channel>
    static fifo_route<Channel>* find(std::vector<fifo_route<Channel>>& resolved, unsigned destination,
                                     unsigned width) {
        // A module has a handful of routes: a scan beats a tree. At most one row matches, as in the map.
        for (fifo_route<Channel>& route : resolved) {
            const int w = route.software ? software_width : static_cast<int>(width);
            if (route.destination == destination && route.width == w) return &route;
        }
        return nullptr;
    }

    abstract_module* owner;
    std::string name;
    unsigned id;
    sc_core::sc_time period;
    unsigned char priority;
    bool verbose;
    std::map<uint32_t, destination_type> destinations;
    module_route_map module_read_routes;
    module_route_map module_write_routes;
    std::map<uint32_t, uint32_t> register_read_routes;
    std::map<uint32_t, uint32_t> register_write_routes;
    std::map<uint32_t, device_type> device_routes;
    port_lock read_port_locks[32];
    port_lock write_port_locks[32];
    std::vector<fifo_route<generic_get_if>> resolved_read_routes;
    std::vector<fifo_route<generic_put_if>> resolved_write_routes;
    bool routes_resolved = false;
};
