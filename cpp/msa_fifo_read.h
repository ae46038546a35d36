#pragma once

#include <memory>
#include <systemc>

#include "cpp/fifo_if.h"
#include "cpp/generic_put_if.h"
#include "cpp/memory_map_if.h"
#include "cpp/monitorable_component_if.h"

class msa_fifo_read_services;

// A FIFO from a hardware module to the processor: the module writes words through `fifo_export`, the
// processor reads them through the register window at `bus_export` (data 0x0, used 0x4, threshold 0x8,
// interrupt enable 0xC); `fifo_irq_out` is the read side's has-data interrupt. The record is the
// "msa_fifos" entry named by the constructor name. The storage is used, never owned or deleted.
//
// Without its record the module reports, asks for the end of the run at simulation start, and presents both
// exports bound to the shared terminators so that the netlist still elaborates.
class msa_fifo_read : public sc_core::sc_module, public monitorable_component_if {
public:
    sc_core::sc_in<bool> reset_in;
    sc_core::sc_out<bool> fifo_irq_out;
    sc_core::sc_export<memory_map_if> bus_export;
    sc_core::sc_export<generic_put_if> fifo_export;

    msa_fifo_read(const sc_core::sc_module_name& name, fifo_if* storage, unsigned int id, bool verbose);
    ~msa_fifo_read() override;

    // An unbound interrupt output goes to the shared sink signal.
    void before_end_of_elaboration() override;
    void attach(monitor_engine* engine) override;

private:
    std::unique_ptr<msa_fifo_read_services> m_services;
    bool m_verbose;
};
