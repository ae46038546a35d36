#pragma once

#include <systemc>
#include <tlm>

#include "cpp/fifo_write_if.h"
#include "cpp/memory_map_if.h"

// The write-side register map of one FIFO: FIFO_DATA (0x0, write-only) pushes a word, FIFO_FREE (0x4) gives
// the free room, FIFO_THRESHOLD (0x8) reads and sets the write side's threshold, FIFO_IRQ_ENABLE (0xC,
// write-only) takes bit 0 as the write side's interrupt enable. Only the low four bits of the address count.
// Refused accesses are reported and answered with an error status; debug accesses are served like any other.
class fifo_write_interconnect_adapter_services : public sc_core::sc_module, public memory_map_if {
public:
    fifo_write_interconnect_adapter_services(const sc_core::sc_module_name& name,
                                             sc_core::sc_port<fifo_write_if>& fifo_interface, bool verbose);

    void before_end_of_elaboration() override;
    // Adds nothing to the delay; FIFO_DATA may wait in simulated time inside the FIFO.
    void access(tlm::tlm_generic_payload& payload, sc_core::sc_time& delay) override;

    void read(tlm::tlm_generic_payload& payload, sc_core::sc_time& delay, bool debug);
    void write(tlm::tlm_generic_payload& payload, sc_core::sc_time& delay, bool debug);

private:
    sc_core::sc_port<fifo_write_if>& m_fifo_interface;
    bool m_verbose;
};
