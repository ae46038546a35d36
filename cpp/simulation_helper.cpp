/*
 * Builds the register behaviour as a child module and binds the export to it, so a bus access goes
 * straight to the services object.
 */
#include "cpp/simulation_helper.h"

#include <string>

#include "cpp/simulation_helper_services.h"

simulation_helper::simulation_helper(const sc_core::sc_module_name& name, unsigned int id, double period,
                                     sc_core::sc_time_unit unit, bool verbose)
    : sc_core::sc_module(name),
      services(new simulation_helper_services((std::string(basename()) + "_services").c_str(), id, period,
                                              unit, verbose)) {
    bus_export.bind(*services);
}

// Defined here because unique_ptr needs the complete services type to delete it.
simulation_helper::~simulation_helper() = default;
