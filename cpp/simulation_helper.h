#pragma once

#include <memory>
#include <systemc>

#include "cpp/memory_map_if.h"

class simulation_helper_services;

// Registers through which the embedded software stops the simulation, prints on the simulator's console and
// keeps its printed lines apart.
class simulation_helper : public sc_core::sc_module {
public:
    sc_core::sc_export<memory_map_if> bus_export;

    simulation_helper(const sc_core::sc_module_name& name, unsigned int id, double period,
                      sc_core::sc_time_unit unit, bool verbose);
    ~simulation_helper() override;

private:
    std::unique_ptr<simulation_helper_services> services;
};
