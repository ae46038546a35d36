#pragma once

#include <memory>
#include <systemc>

#include "cpp/abstract_bus_monitorable.h"
#include "cpp/memory_map_if.h"

class axi4_interconnect_services;

// The platform's memory-mapped bus: masters bind to any of the 32 master exports, and each transaction goes
// by its address to one of the 32 slave ports (the index is the port number of the address map handed in).
// Arbitration, transfer and acknowledge latencies are added to the annotated delay; every non-debug
// transaction is reported to the interconnect's bus monitor once attached.
class axi4_interconnect : public sc_core::sc_module, public abstract_bus_monitorable {
public:
    sc_core::sc_port<memory_map_if, 1> slave_ports[32];
    sc_core::sc_export<memory_map_if> master_exports[32];

    // `width` is the bus word in bytes; the cycle counts are per started 256-beat burst (arbitration,
    // acknowledge) and per beat (transfer). `map` is an ombrixlib_global::bus_container that outlives the
    // interconnect. The last argument is not used.
    axi4_interconnect(const sc_core::sc_module_name& name, unsigned int id, double period,
                      sc_core::sc_time_unit unit, unsigned int width, unsigned int arbitration,
                      unsigned int transfer, unsigned int ack, const void* map, bool unused);
    ~axi4_interconnect() override;

private:
    std::unique_ptr<axi4_interconnect_services> services;
};
