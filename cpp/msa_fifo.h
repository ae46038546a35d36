#pragma once

#include <memory>
#include <string>
#include <systemc>

#include "cpp/FIFO.h"
#include "cpp/fifo_if.h"
#include "cpp/memory_map_if.h"
#include "cpp/monitorable_component_if.h"
#include "cpp/sc_constants.h"
#include "cpp/systemc_terminators.h"

// A module-side FIFO, one structure for both (Side: cpp/msa_fifo_sides.h): between a hardware module, which
// uses `fifo_export`, and the processor, which uses the register window at `bus_export` (data 0x0, used or
// free 0x4, threshold 0x8, interrupt enable 0xC); `fifo_irq_out` is the interrupt of the processor's side.
// The record is the "msa_fifos" entry named by the constructor name. The storage is used, never owned or
// deleted.
//
// Without its record the module reports, asks for the end of the run at simulation start, and presents both
// exports bound to the shared terminators so that the netlist still elaborates.
//
// Built only through msa_fifo_read and msa_fifo_write, whose sources compile one side each.
template <typename Side>
class msa_fifo : public sc_core::sc_module, public monitorable_component_if {
public:
    sc_core::sc_in<bool> reset_in;
    sc_core::sc_out<bool> fifo_irq_out;
    sc_core::sc_export<memory_map_if> bus_export;
    sc_core::sc_export<typename Side::module_if> fifo_export;

    msa_fifo(const sc_core::sc_module_name& name, fifo_if* storage, unsigned int id, bool verbose);
    ~msa_fifo() override;

    // An unbound interrupt output goes to the shared sink signal.
    void before_end_of_elaboration() override;
    void attach(monitor_engine* engine) override;

private:
    std::unique_ptr<typename Side::services> m_services;
    bool m_verbose;
};

template <typename Side>
msa_fifo<Side>::msa_fifo(const sc_core::sc_module_name& name, fifo_if* storage, unsigned int id, bool verbose)
    : sc_core::sc_module(name), m_verbose(verbose) {
    m_services.reset(new typename Side::services(
        (std::string(static_cast<const char*>(name)) + "_services").c_str(), storage, id, reset_in, verbose));
    FIFO* fifo = m_services->fifo();
    if (fifo != nullptr) {
        fifo_export.bind(static_cast<typename Side::module_if&>(*fifo));
        bus_export.bind(static_cast<memory_map_if&>(m_services->adapter()->bus_export));
        (fifo->*Side::processor_irq).bind(fifo_irq_out);
    } else {
        // The run is already asked to stop; the netlist binds these exports unconditionally.
        fifo_export.bind(Side::module_terminator());
        bus_export.bind(mm_terminator());
    }
}

template <typename Side>
msa_fifo<Side>::~msa_fifo() = default;

template <typename Side>
void msa_fifo<Side>::before_end_of_elaboration() {
    if (fifo_irq_out.bind_count() == 0) fifo_irq_out.bind(boolSink());
}

template <typename Side>
void msa_fifo<Side>::attach(monitor_engine* engine) {
    m_services->attach(engine);
}
