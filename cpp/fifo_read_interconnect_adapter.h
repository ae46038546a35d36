#pragma once

#include <memory>
#include <systemc>

#include "cpp/fifo_read_if.h"
#include "cpp/memory_map_if.h"

class fifo_read_interconnect_adapter_services;

// The processor's window of four 32-bit registers onto the read side of one FIFO. Bind `fifo_interface` to
// the FIFO (as fifo_read_if) and reach the registers through `bus_export`. An unbound `fifo_interface` goes
// to the FIFO read terminator before the end of elaboration.
class fifo_read_interconnect_adapter : public sc_core::sc_module {
public:
    sc_core::sc_export<memory_map_if> bus_export;
    sc_core::sc_port<fifo_read_if> fifo_interface;

    fifo_read_interconnect_adapter(const sc_core::sc_module_name& name, bool verbose);
    ~fifo_read_interconnect_adapter() override;

private:
    std::unique_ptr<fifo_read_interconnect_adapter_services> m_services;
};
