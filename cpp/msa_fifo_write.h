#pragma once

#include "cpp/msa_fifo.h"
#include "cpp/msa_fifo_sides.h"

extern template class msa_fifo<msa_fifo_write_side>;

// A FIFO from the processor to a hardware module: the processor writes words through the register window at
// `bus_export`, the module reads them through `fifo_export`; `fifo_irq_out` is the write side's has-room
// interrupt (see msa_fifo).
class msa_fifo_write : public msa_fifo<msa_fifo_write_side> {
public:
    using msa_fifo::msa_fifo;
};
