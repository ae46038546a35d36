/*
 * Forms the outer shell of the interrupt controller: the services object works on the ports by
 * reference and answers the bus export directly.
 */
#include "cpp/pic.h"

#include <string>

#include "cpp/pic_services.h"

pic::pic(const sc_core::sc_module_name& name, unsigned int id, double period, sc_core::sc_time_unit unit,
         bool verbose)
    : sc_core::sc_module(name), reset("reset"), irq_out("irq_out") {
    services.reset(new pic_services((std::string(basename()) + "_services").c_str(), id, period, unit, reset,
                                    irq_out, irq_in, verbose));
    bus_export.bind(*services);
}

pic::~pic() = default;
