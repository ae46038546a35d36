#pragma once

#include <systemc>

#include "cpp/memory_map_if.h"
#include "cpp/monitorable_component_if.h"

// Placeholder for the processor's DDR memory, which lives in the processor simulator: no storage, only the
// export through which the processing-system interconnect reaches it. The SoC shell binds the export to the
// APU's forwarding.
class ddr : public sc_core::sc_module, public monitorable_component_if {
public:
    sc_core::sc_export<memory_map_if> axi_slave;

    explicit ddr(const sc_core::sc_module_name& name);
    ~ddr() override;

    // Reports nothing.
    void attach(monitor_engine* engine) override;
};
