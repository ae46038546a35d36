/*
 * Supplies the read side's terminator and instantiates the register map template for it.
 */
#include "cpp/fifo_read_interconnect_adapter_services.h"

#include "cpp/systemc_terminators.h"

fifo_read_if& fifo_read_adapter_side::terminator() { return fifo_read_terminator(); }

template class fifo_interconnect_adapter_services<fifo_read_adapter_side>;
