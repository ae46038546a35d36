#pragma once

#include <systemc>
#include <tlm>

// Control of one side of a FIFO channel as the bus register adapters see it.
class abstract_fifo_if : public virtual sc_core::sc_interface,
                         public virtual tlm::tlm_fifo_debug_if<unsigned int> {
public:
    virtual ~abstract_fifo_if() = default;
    virtual unsigned int get_threshold() = 0;
    virtual void set_threshold(unsigned int threshold) = 0;
    virtual void set_interruption_enable(bool enable) = 0;
};
