/*
 * Instantiates the adapter template for the read side of a FIFO.
 */
#include "cpp/fifo_read_interconnect_adapter.h"

#include "cpp/fifo_read_interconnect_adapter_services.h"

template class fifo_interconnect_adapter<fifo_read_adapter_side>;
