#pragma once

#include <systemc>

#include "cpp/memory_map_if.h"

class axi4_interconnect;
class ddr;
class zynq_ultrascale_apu;

// The processing-system shell: the connection points the rest of the platform sees, and the join of the DDR
// placeholder to the APU's forwarding. It has no process; it exists for binding.
class zynq_ultrascale : public sc_core::sc_module {
public:
    // Interrupt inputs; the top level binds the APU's input to spi0. Unbound ones are held low.
    sc_core::sc_in<bool> spi0;
    sc_core::sc_in<bool> spi1;
    // Master export toward the programmable-logic interconnect.
    sc_core::sc_export<memory_map_if> axi_hpm0;
    // Entries toward the processing-system interconnect for the logic-side masters.
    sc_core::sc_export<memory_map_if> slave_exports[4];

    // Binds `memory`'s export to the APU's DDR forwarding; the APU's "ddr" export must be bound already.
    // `interconnect` is not used.
    zynq_ultrascale(const sc_core::sc_module_name& name, zynq_ultrascale_apu* apu,
                    axi4_interconnect* interconnect, ddr* memory);
    ~zynq_ultrascale() override;

protected:
    void before_end_of_elaboration() override;
};
