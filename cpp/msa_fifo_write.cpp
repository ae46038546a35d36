/*
 * Compiles msa_fifo for the side the processor writes and supplies the stream slave terminator as
 * module_terminator.
 */
#include "cpp/msa_fifo_write.h"

#include "cpp/fifo_write_interconnect_adapter.h"
#include "cpp/msa_fifo_write_services.h"
#include "cpp/systemc_terminators.h"

msa_fifo_write_side::module_if& msa_fifo_write_side::module_terminator() { return stream_slave_terminator(); }

template class msa_fifo<msa_fifo_write_side>;
