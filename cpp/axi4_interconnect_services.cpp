#include "cpp/axi4_interconnect_services.h"

#include "cpp/OmbrixDisplayImpl.h"
#include "cpp/generic_interconnect.h"
#include "cpp/generic_interconnect_address.h"
#include "cpp/ombrixlib_global.h"
#include "cpp/stop_at_start.h"
#include "cpp/systemc_terminators.h"

axi4_interconnect_services::axi4_interconnect_services(const sc_core::sc_module_name& name, unsigned int id,
                                                       sc_core::sc_time period, unsigned int width,
                                                       latency_t latency, const void* map,
                                                       bus_monitor** monitor,
                                                       sc_core::sc_port<memory_map_if, 1>* slave_ports)
    : sc_core::sc_module(name),
      slave_ports(slave_ports),
      behaviour(new axi4_interconnect_behaviour(period, width, latency)),
      decoder(new generic_interconnect_address(map)),
      router(new generic_interconnect(basename(), id, behaviour.get(), decoder.get(), monitor, slave_ports)) {
    // Runs once all members exist: a refused configuration is reported, not thrown, so the object
    // is complete either way.
    check_configuration(width, map);
}

// The routing core goes first, then the decoder, then the timing model.
axi4_interconnect_services::~axi4_interconnect_services() {
    router.reset();
    decoder.reset();
    behaviour.reset();
}

const int axi4_interconnect_services::report_lines::no_width = __LINE__;
const int axi4_interconnect_services::report_lines::port_out_of_range = __LINE__;
void axi4_interconnect_services::check_configuration(unsigned int width, const void* map) const {
    bool refused = false;
    if (width == 0) {
        OmbrixPrintError("cpp/axi4_interconnect_services", report_lines::no_width, name(),
                         "A bus width of 0 bytes cannot be accepted\n");
        refused = true;
    }
    const auto* m = static_cast<const ombrixlib_global::bus_container*>(map);
    for (unsigned int i = 0; m != nullptr && i < m->count; ++i) {
        const unsigned int port = m->connections[i].port;
        if (port >= generic_interconnect::slave_port_count) {
            OmbrixPrintError("cpp/axi4_interconnect_services", report_lines::port_out_of_range, name(),
                             "Address map entry %u names slave port %u, but there are only %u slave ports\n",
                             i, port, generic_interconnect::slave_port_count);
            refused = true;
        }
    }
    if (refused) request_stop_at_start();
}

void axi4_interconnect_services::access(tlm::tlm_generic_payload& payload, sc_core::sc_time& delay) {
    router->access(payload, delay);
}

void axi4_interconnect_services::before_end_of_elaboration() {
    // SystemC does not accept a port of this kind unbound at the end of elaboration; ports already
    // bound are left alone.
    for (unsigned int i = 0; i < generic_interconnect::slave_port_count; ++i) {
        if (slave_ports[i].bind_count() == 0) slave_ports[i].bind(mm_terminator());
    }
}
