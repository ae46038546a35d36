/*
 * Owns the reset output and leaves the work to its service, which drives the port by reference.
 * The service is destroyed before the port and joins its watcher thread on the way.
 */
#include "cpp/reset_manager.h"

#include <string>

#include "cpp/reset_manager_service.h"

reset_manager::reset_manager(const sc_core::sc_module_name& name, double period, sc_core::sc_time_unit unit,
                             bool verbose)
    : sc_core::sc_module(name), reset("reset") {
    services.reset(new reset_manager_service((std::string(basename()) + "_services").c_str(), reset,
                                             sc_core::sc_time(period, unit), verbose));
}

reset_manager::~reset_manager() = default;
