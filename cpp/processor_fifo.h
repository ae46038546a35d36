#pragma once

#include <memory>
#include <systemc>

#include "cpp/fifo_if.h"
#include "cpp/memory_map_if.h"
#include "cpp/monitorable_component_if.h"

class processor_fifo_services;

// A FIFO between two software tasks: one writes words through the register window at `write_bus_export`,
// the other reads them through the window at `read_bus_export` (data 0x0, used or free 0x4, threshold 0x8,
// interrupt enable 0xC). `irq_has_data_out` is the read side's interrupt, `irq_has_room_out` the write
// side's. The record is the "processor_fifos" entry named by the constructor name. The storage is used, never
// owned or deleted.
//
// Without its record the module reports, asks for the end of the run at simulation start, and presents both
// exports bound to the shared memory-map terminator so that the netlist still elaborates.
class processor_fifo : public sc_core::sc_module, public monitorable_component_if {
public:
    sc_core::sc_in<bool> reset_in;
    sc_core::sc_out<bool> irq_has_data_out;
    sc_core::sc_out<bool> irq_has_room_out;
    sc_core::sc_export<memory_map_if> read_bus_export;
    sc_core::sc_export<memory_map_if> write_bus_export;

    processor_fifo(const sc_core::sc_module_name& name, fifo_if* storage, unsigned int id, bool verbose);
    ~processor_fifo() override;

    // Unbound interrupt outputs go to the shared sink signal.
    void before_end_of_elaboration() override;
    void attach(monitor_engine* engine) override;

private:
    std::unique_ptr<processor_fifo_services> m_services;
};
