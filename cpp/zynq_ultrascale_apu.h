#pragma once

#include <memory>
#include <string>
#include <systemc>

#include "cpp/memory_map_if.h"
#include "cpp/monitorable_component_if.h"

class arm_parvex_services;

// The SoC's application processor unit. Its cores, its software and the DDR memory run in the processor
// simulator (QEMU), reached over one TCP connection; this module stands in for it: the processor's interrupt
// input, its bus master port toward the SoC, and an export through which the SoC reaches the DDR memory.
class zynq_ultrascale_apu : public sc_core::sc_module, public monitorable_component_if {
public:
    // Its state goes to the processor simulator on every change.
    sc_core::sc_in<bool> irq_in;
    // The processor's bus accesses. Left unbound, it is terminated and the first access ends the run.
    sc_core::sc_port<memory_map_if> axi_master;
    // The DDR memory as the SoC sees it: every access is forwarded to the processor simulator.
    sc_core::sc_export<memory_map_if> ddr;

    // Connects to the processor simulator at `host`:`port`, or with `server` listens there and waits for it,
    // before it returns. `source_id` is stamped on the processor's bus accesses.
    zynq_ultrascale_apu(const sc_core::sc_module_name& name, unsigned int source_id, const std::string& host,
                        const std::string& port, bool server, bool verbose);
    // Closes the link and joins the bridge's threads first.
    ~zynq_ultrascale_apu() override;

    void attach(monitor_engine* engine) override;

protected:
    void before_end_of_elaboration() override;

private:
    std::unique_ptr<arm_parvex_services> services;
};
