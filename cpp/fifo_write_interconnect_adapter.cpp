/*
 * Instantiates the adapter template for the write side of a FIFO.
 */
#include "cpp/fifo_write_interconnect_adapter.h"

#include "cpp/fifo_write_interconnect_adapter_services.h"

template class fifo_interconnect_adapter<fifo_write_adapter_side>;
