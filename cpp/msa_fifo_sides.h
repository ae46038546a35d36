#pragma once

#include <systemc>

#include "cpp/FIFO.h"
#include "cpp/FIFODefinitions.h"
#include "cpp/fifo_read_if.h"
#include "cpp/fifo_write_if.h"
#include "cpp/generic_get_if.h"
#include "cpp/generic_put_if.h"

class fifo_read_interconnect_adapter;
class fifo_write_interconnect_adapter;
class msa_fifo_read_services;
class msa_fifo_write_services;

// What the two module-side FIFOs do not share. The processor faces one side of the FIFO through the bus
// window; the hardware module uses the other side, which is level-triggered with its interrupt sunk and is
// never programmed. From that follow the module's export, the interrupt that leaves the module, the bus
// adapter, and the report of a missing record.
struct msa_fifo_read_side {
    // The module writes words, the processor reads them.
    static constexpr FIFODefinitions::InterfaceType processor_side = FIFODefinitions::READ_INTERFACE;
    using module_if = generic_put_if;
    using processor_if = fifo_read_if;
    using adapter = fifo_read_interconnect_adapter;
    using services = msa_fifo_read_services;
    static constexpr sc_core::sc_out<bool> FIFO::*processor_irq = &FIFO::irq_has_data;
    static constexpr sc_core::sc_out<bool> FIFO::*module_irq = &FIFO::irq_has_room;
    static constexpr const char* missing_source = "cpp/msa_fifo_read_services";
    static constexpr int missing_line = 30;
    static constexpr const char* missing_text = "Cannot find msa fifo read configuration file\n";
    // What the module's export leads to when the record is missing.
    static module_if& module_terminator();
};

struct msa_fifo_write_side {
    // The processor writes words, the module reads them.
    static constexpr FIFODefinitions::InterfaceType processor_side = FIFODefinitions::WRITE_INTERFACE;
    using module_if = generic_get_if;
    using processor_if = fifo_write_if;
    using adapter = fifo_write_interconnect_adapter;
    using services = msa_fifo_write_services;
    static constexpr sc_core::sc_out<bool> FIFO::*processor_irq = &FIFO::irq_has_room;
    static constexpr sc_core::sc_out<bool> FIFO::*module_irq = &FIFO::irq_has_data;
    static constexpr const char* missing_source = "cpp/msa_fifo_write_services";
    static constexpr int missing_line = 30;
    static constexpr const char* missing_text = "Cannot find msa fifo write configuration file\n";
    static module_if& module_terminator();
};
