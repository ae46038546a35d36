#pragma once

#include <map>

#include "cpp/address_range.h"
#include "cpp/fifo_spec.h"

// A processor FIFO adapter's window and its FIFO windows, keyed by window number.
struct processor_fifo_adapter_spec {
    address_range range;
    std::map<int, fifo_spec> fifos;
};
