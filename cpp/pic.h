#pragma once

#include <memory>
#include <systemc>

#include "cpp/memory_map_if.h"

class pic_services;

// Interrupt controller: up to 32 level lines latched into a status register, masked by an enable register and
// combined into one interrupt output toward the processor. Eight 32-bit registers from its bus base.
class pic : public sc_core::sc_module {
public:
    sc_core::sc_export<memory_map_if> bus_export;
    sc_core::sc_in<bool> reset;
    sc_core::sc_in<bool> irq_in[32];
    sc_core::sc_out<bool> irq_out;

    // `period` in `unit` is the controller's clock: the latency of an access and of an output evaluation.
    pic(const sc_core::sc_module_name& name, unsigned int id, double period, sc_core::sc_time_unit unit,
        bool verbose);
    ~pic() override;

private:
    std::unique_ptr<pic_services> services;
};
