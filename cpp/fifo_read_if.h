#pragma once

#include "cpp/abstract_fifo_if.h"
#include "cpp/generic_get_if.h"

// The read side of a FIFO channel. abstract_fifo_if is a non-virtual base, so a channel implementing both
// sides carries one per side: through this interface its threshold operations reach the read side.
class fifo_read_if : public abstract_fifo_if, public generic_get_if {
public:
    virtual ~fifo_read_if() = default;
    virtual unsigned int get_threshold_from_read_interface() = 0;
    virtual void set_threshold_from_read_interface(unsigned int threshold) = 0;
    virtual void set_interruption_enable_from_read_interface(bool enable) = 0;

    unsigned int get_threshold() override { return get_threshold_from_read_interface(); }
    void set_threshold(unsigned int threshold) override { set_threshold_from_read_interface(threshold); }
    void set_interruption_enable(bool enable) override {
        set_interruption_enable_from_read_interface(enable);
    }
};
