#pragma once

#include <memory>
#include <string>
#include <systemc>

#include "cpp/memory_map_if.h"

// A FIFO bus register adapter, one structure for both sides (Side: cpp/fifo_adapter_sides.h): the
// processor's window of four 32-bit registers onto one side of one FIFO. Bind `fifo_interface` to the FIFO
// (as the side's interface) and reach the registers through `bus_export`. An unbound `fifo_interface` goes
// to the side's FIFO terminator before the end of elaboration.
//
// Built only through fifo_read_interconnect_adapter and fifo_write_interconnect_adapter, whose sources
// compile one side each.
template <typename Side>
class fifo_interconnect_adapter : public sc_core::sc_module {
public:
    sc_core::sc_export<memory_map_if> bus_export;
    sc_core::sc_port<typename Side::fifo_side_if> fifo_interface;

    fifo_interconnect_adapter(const sc_core::sc_module_name& name, bool verbose);
    ~fifo_interconnect_adapter() override;

private:
    std::unique_ptr<typename Side::services> m_services;
};

template <typename Side>
fifo_interconnect_adapter<Side>::fifo_interconnect_adapter(const sc_core::sc_module_name& name, bool verbose)
    : sc_core::sc_module(name),
      fifo_interface("fifo_interface"),
      m_services(new typename Side::services(
          (std::string(static_cast<const char*>(name)) + "_services").c_str(), fifo_interface, verbose)) {
    bus_export.bind(*m_services);
}

template <typename Side>
fifo_interconnect_adapter<Side>::~fifo_interconnect_adapter() = default;
