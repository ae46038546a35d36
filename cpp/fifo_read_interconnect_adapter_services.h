#pragma once

#include "cpp/fifo_adapter_sides.h"
#include "cpp/fifo_interconnect_adapter_services.h"

extern template class fifo_interconnect_adapter_services<fifo_read_adapter_side>;

// The read-side register map of one FIFO (see fifo_interconnect_adapter_services).
class fifo_read_interconnect_adapter_services
    : public fifo_interconnect_adapter_services<fifo_read_adapter_side> {
public:
    using fifo_interconnect_adapter_services::fifo_interconnect_adapter_services;
};
