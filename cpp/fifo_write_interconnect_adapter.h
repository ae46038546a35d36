#pragma once

#include <memory>
#include <systemc>

#include "cpp/fifo_write_if.h"
#include "cpp/memory_map_if.h"

class fifo_write_interconnect_adapter_services;

// The processor's window of four 32-bit registers onto the write side of one FIFO. Bind `fifo_interface` to
// the FIFO (as fifo_write_if) and reach the registers through `bus_export`. An unbound `fifo_interface` goes
// to the FIFO write terminator before the end of elaboration.
class fifo_write_interconnect_adapter : public sc_core::sc_module {
public:
    sc_core::sc_export<memory_map_if> bus_export;
    sc_core::sc_port<fifo_write_if> fifo_interface;

    fifo_write_interconnect_adapter(const sc_core::sc_module_name& name, bool verbose);
    ~fifo_write_interconnect_adapter() override;

private:
    std::unique_ptr<fifo_write_interconnect_adapter_services> m_services;
};
