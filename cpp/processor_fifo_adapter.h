#pragma once

#include <memory>
#include <systemc>

#include "cpp/memory_map_if.h"

class processor_fifo_adapter_services;

// All processor-visible FIFO windows behind one bus target: an access at base + 16n + r reaches register r
// of the FIFO side bound to fifo_ports[n] (n < 32). The window and the FIFO map are the "_range" and
// "processor_fifo_adapters" records named by the constructor name; a name missing from the latter ends the
// process at construction (exit code -1).
class processor_fifo_adapter : public sc_core::sc_module {
public:
    sc_core::sc_export<memory_map_if> bus_export;
    sc_core::sc_port<memory_map_if> fifo_ports[32];

    explicit processor_fifo_adapter(const sc_core::sc_module_name& name);
    ~processor_fifo_adapter() override;

private:
    std::unique_ptr<processor_fifo_adapter_services> m_services;
};
