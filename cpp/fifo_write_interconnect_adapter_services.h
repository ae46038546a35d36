#pragma once

#include "cpp/fifo_adapter_sides.h"
#include "cpp/fifo_interconnect_adapter_services.h"

extern template class fifo_interconnect_adapter_services<fifo_write_adapter_side>;

// The write-side register map of one FIFO (see fifo_interconnect_adapter_services).
class fifo_write_interconnect_adapter_services
    : public fifo_interconnect_adapter_services<fifo_write_adapter_side> {
public:
    using fifo_interconnect_adapter_services::fifo_interconnect_adapter_services;
};
