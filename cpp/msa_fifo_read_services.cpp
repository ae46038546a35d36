/*
 * Instantiates the read-side FIFO behaviour with its adapter's header in view.
 */
#include "cpp/msa_fifo_read_services.h"

#include "cpp/fifo_read_interconnect_adapter.h"

template class msa_fifo_services<msa_fifo_read_side>;
