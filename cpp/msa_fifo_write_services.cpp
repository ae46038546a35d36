/*
 * Instantiates the write-side FIFO behaviour with its adapter's header in view.
 */
#include "cpp/msa_fifo_write_services.h"

#include "cpp/fifo_write_interconnect_adapter.h"

template class msa_fifo_services<msa_fifo_write_side>;
