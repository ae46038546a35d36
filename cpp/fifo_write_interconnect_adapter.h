#pragma once

#include "cpp/fifo_adapter_sides.h"
#include "cpp/fifo_interconnect_adapter.h"

extern template class fifo_interconnect_adapter<fifo_write_adapter_side>;

// The processor's window onto the write side of one FIFO (see fifo_interconnect_adapter).
class fifo_write_interconnect_adapter : public fifo_interconnect_adapter<fifo_write_adapter_side> {
public:
    using fifo_interconnect_adapter::fifo_interconnect_adapter;
};
