/*
 * Compiles msa_fifo for the side the processor reads and supplies the stream master terminator as
 * module_terminator.
 */
#include "cpp/msa_fifo_read.h"

#include "cpp/fifo_read_interconnect_adapter.h"
#include "cpp/msa_fifo_read_services.h"
#include "cpp/systemc_terminators.h"

msa_fifo_read_side::module_if& msa_fifo_read_side::module_terminator() { return stream_master_terminator(); }

template class msa_fifo<msa_fifo_read_side>;
