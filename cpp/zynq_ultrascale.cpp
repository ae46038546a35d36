#include "cpp/zynq_ultrascale.h"

#include "cpp/OmbrixDisplayImpl.h"
#include "cpp/ddr.h"
#include "cpp/sc_constants.h"
#include "cpp/zynq_ultrascale_apu.h"

zynq_ultrascale::zynq_ultrascale(const sc_core::sc_module_name& name, zynq_ultrascale_apu* apu,
                                 axi4_interconnect*, ddr* memory)
    : sc_core::sc_module(name), axi_hpm0("axi_hpm0") {
    // The conversion to the interface is the kernel's "has no interface" report (and abort) for an unbound
    // export.
    memory->axi_slave.bind(static_cast<memory_map_if&>(apu->ddr));
}

zynq_ultrascale::~zynq_ultrascale() = default;

void zynq_ultrascale::before_end_of_elaboration() {
    if (spi0.bind_count() == 0) {
        OmbrixPrintWarning(name(), "spi0 will be connected with a termination connector\n");
        spi0.bind(alwaysLow());
    }
    if (spi1.bind_count() == 0) {
        OmbrixPrintWarning(name(), "spi1 will be connected with a termination connector\n");
        spi1.bind(alwaysLow());
    }
}
