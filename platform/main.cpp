/*
 * Program entry: hands the platform's type to the simulation driver, ignoring the arguments.
 */
#include <cstdio>
#include <systemc>

#include "platform/platform_netlist.h"
#include "platform/simulation_driver.h"

FILE* log_file = nullptr;

int sc_main(int /*argc*/, char* /*argv*/[]) { return run_simulation<platform_netlist>(); }
