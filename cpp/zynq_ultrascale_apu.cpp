/*
 * Wires the processor's interrupt input, bus master port and DDR export to one services object
 * that does the actual work. The constructor creates that object and binds the export to its slave
 * interface; attach is passed on to it.
 */
#include "cpp/zynq_ultrascale_apu.h"

#include <vector>

#include "cpp/OmbrixDisplayImpl.h"
#include "cpp/arm_parvex_services.h"
#include "cpp/systemc_terminators.h"

zynq_ultrascale_apu::zynq_ultrascale_apu(const sc_core::sc_module_name& name, unsigned int source_id,
                                         const std::string& host, const std::string& port, bool server,
                                         bool verbose)
    : sc_core::sc_module(name), axi_master("axi_master"), ddr("ddr") {
    services.reset(new arm_parvex_services("arm_parvex_services", source_id, host, port, server,
                                           std::vector<sc_core::sc_in<bool>*>{&irq_in}, &axi_master,
                                           basename(), interrupt_on_change, false, verbose));
    ddr.bind(services->slave_interface());
}

// The services hold pointers to irq_in and axi_master, so they must go while both still exist.
zynq_ultrascale_apu::~zynq_ultrascale_apu() { services.reset(); }

void zynq_ultrascale_apu::attach(monitor_engine* engine) { services->attach(engine); }

void zynq_ultrascale_apu::before_end_of_elaboration() {
    // This is the last phase in which a port can still be bound; SystemC rejects an unbound one
    // afterwards.
    if (axi_master.bind_count() == 0) {
        if (services->is_verbose()) {
            OmbrixPrintVerbose(name(), "%s will be connected with a termination connector\n",
                               axi_master.name());
        }
        axi_master.bind(mm_terminator());
    }
}
