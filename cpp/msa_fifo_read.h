#pragma once

#include "cpp/msa_fifo.h"
#include "cpp/msa_fifo_sides.h"

extern template class msa_fifo<msa_fifo_read_side>;

// A FIFO from a hardware module to the processor: the module writes words through `fifo_export`, the
// processor reads them through the register window at `bus_export`; `fifo_irq_out` is the read side's
// has-data interrupt (see msa_fifo).
class msa_fifo_read : public msa_fifo<msa_fifo_read_side> {
public:
    using msa_fifo::msa_fifo;
};
