#pragma once

#include <systemc>
#include <tlm>

#include "cpp/fifo_read_if.h"
#include "cpp/memory_map_if.h"

// The read-side register map of one FIFO: FIFO_DATA (0x0) pops a word, FIFO_USED (0x4) gives the words
// waiting, FIFO_THRESHOLD (0x8) reads and sets the read side's threshold, FIFO_IRQ_ENABLE (0xC, write-only)
// takes bit 0 as the read side's interrupt enable. Only the low four bits of the address count. Refused
// accesses are reported and answered with an error status; debug accesses are served like any other (a
// debug read of FIFO_DATA pops a word).
class fifo_read_interconnect_adapter_services : public sc_core::sc_module, public memory_map_if {
public:
    fifo_read_interconnect_adapter_services(const sc_core::sc_module_name& name,
                                            sc_core::sc_port<fifo_read_if>& fifo_interface, bool verbose);

    void before_end_of_elaboration() override;
    // Adds nothing to the delay; FIFO_DATA may wait in simulated time inside the FIFO.
    void access(tlm::tlm_generic_payload& payload, sc_core::sc_time& delay) override;

    void read(tlm::tlm_generic_payload& payload, sc_core::sc_time& delay, bool debug);
    void write(tlm::tlm_generic_payload& payload, sc_core::sc_time& delay, bool debug);

private:
    sc_core::sc_port<fifo_read_if>& m_fifo_interface;
    bool m_verbose;
};
