/*
 * Builds the bus module as a shell: one services object does the work, and all 32 master exports
 * lead to it.
 */
#include "cpp/axi4_interconnect.h"

#include <string>

#include "cpp/axi4_interconnect_services.h"

axi4_interconnect::axi4_interconnect(const sc_core::sc_module_name& name, unsigned int id, double period,
                                     sc_core::sc_time_unit unit, unsigned int width, unsigned int arbitration,
                                     unsigned int transfer, unsigned int ack, const void* map,
                                     bool /*unused*/)
    : sc_core::sc_module(name), abstract_bus_monitorable(basename()) {
    services.reset(new axi4_interconnect_services(
        (std::string(basename()) + "_services").c_str(), id, sc_core::sc_time(period, unit), width,
        latency_t{arbitration, transfer, ack}, map, get_monitor(), slave_ports));
    for (sc_core::sc_export<memory_map_if>& e : master_exports) e.bind(*services);
}

// Defined here, where axi4_interconnect_services is a complete type, since unique_ptr needs that
// to delete it; the header only declares the class.
axi4_interconnect::~axi4_interconnect() = default;
