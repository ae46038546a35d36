#pragma once

#include <systemc>
#include <type_traits>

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

// What follows from the FIFO side the processor faces through the bus window. The hardware module uses the
// other side, which is level-triggered with its interrupt sunk and is never programmed: it writes into an
// msa_fifo_read and reads from an msa_fifo_write.
template <FIFODefinitions::InterfaceType ProcessorSide>
struct msa_fifo_side {
    static constexpr FIFODefinitions::InterfaceType processor_side = ProcessorSide;
    static constexpr bool processor_reads = ProcessorSide == FIFODefinitions::READ_INTERFACE;
    using module_if = std::conditional_t<processor_reads, generic_put_if, generic_get_if>;
    using processor_if = std::conditional_t<processor_reads, fifo_read_if, fifo_write_if>;
    // The interrupt that leaves the module, and the one that is sunk.
    static constexpr sc_core::sc_out<bool> FIFO::*processor_irq =
        processor_reads ? &FIFO::irq_has_data : &FIFO::irq_has_room;
    static constexpr sc_core::sc_out<bool> FIFO::*module_irq =
        processor_reads ? &FIFO::irq_has_room : &FIFO::irq_has_data;
};

// The rest of each side: its adapter and behaviour classes, where and how it reports a missing record, and
// what the module's export leads to without one.
struct msa_fifo_read_side : msa_fifo_side<FIFODefinitions::READ_INTERFACE> {
    using adapter = fifo_read_interconnect_adapter;
    using services = msa_fifo_read_services;
    struct missing {
        static constexpr const char* source = "cpp/msa_fifo_read_services";
        static constexpr int line = 30;
        static constexpr const char* text = "Cannot find msa fifo read configuration file\n";
    };
    static module_if& module_terminator();
};

struct msa_fifo_write_side : msa_fifo_side<FIFODefinitions::WRITE_INTERFACE> {
    using adapter = fifo_write_interconnect_adapter;
    using services = msa_fifo_write_services;
    struct missing {
        static constexpr const char* source = "cpp/msa_fifo_write_services";
        static constexpr int line = 30;
        static constexpr const char* text = "Cannot find msa fifo write configuration file\n";
    };
    static module_if& module_terminator();
};
