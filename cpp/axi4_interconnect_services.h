#pragma once

#include <memory>
#include <systemc>
#include <tlm>

#include "cpp/axi4_interconnect_behaviour.h"
#include "cpp/memory_map_if.h"

class bus_monitor;
class generic_interconnect;
class generic_interconnect_address;

// Behaviour of the AXI4 interconnect: owns the timing model, the address decoder and the routing core.
class axi4_interconnect_services : public sc_core::sc_module, public memory_map_if {
public:
    // A bus width of 0, or a map entry with a port number of 32 or more, is reported and the run is stopped
    // at its start.
    axi4_interconnect_services(const sc_core::sc_module_name& name, unsigned int id, sc_core::sc_time period,
                               unsigned int width, latency_t latency, const void* map, bus_monitor** monitor,
                               sc_core::sc_port<memory_map_if, 1>* slave_ports);
    ~axi4_interconnect_services() override;

    void access(tlm::tlm_generic_payload& payload, sc_core::sc_time& delay) override;

    // The lines of the interconnect's own reports of a configuration it refuses: each is the line of its
    // definition, just above the function that makes the report.
    struct report_lines {
        static const int no_width;
        static const int port_out_of_range;
    };

protected:
    void before_end_of_elaboration() override;

private:
    void check_configuration(unsigned int width, const void* map) const;

    sc_core::sc_port<memory_map_if, 1>* slave_ports;
    std::unique_ptr<axi4_interconnect_behaviour> behaviour;
    std::unique_ptr<generic_interconnect_address> decoder;
    std::unique_ptr<generic_interconnect> router;
};
