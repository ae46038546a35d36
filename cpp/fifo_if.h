#pragma once

#include "cpp/generic_fifo_debug_if.h"
#include "cpp/generic_get_if.h"
#include "cpp/generic_put_if.h"

// One FIFO's word storage: both word directions share one get_width() and one sc_interface.
class fifo_if : public generic_fifo_debug_if, public generic_get_if, public generic_put_if {
public:
    virtual ~fifo_if() = default;
};
