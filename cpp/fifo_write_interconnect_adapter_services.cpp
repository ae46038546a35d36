/*
 * Supplies the write side's terminator and instantiates the register map template for it.
 */
#include "cpp/fifo_write_interconnect_adapter_services.h"

#include "cpp/systemc_terminators.h"

fifo_write_if& fifo_write_adapter_side::terminator() { return fifo_write_terminator(); }

template class fifo_interconnect_adapter_services<fifo_write_adapter_side>;
