#pragma once

#include "cpp/abstract_fifo_if.h"
#include "cpp/generic_put_if.h"

// The write side of a FIFO channel; see fifo_read_if for why the threshold operations are forwarded.
class fifo_write_if : public abstract_fifo_if, public generic_put_if {
public:
    virtual ~fifo_write_if() = default;
    virtual unsigned int get_threshold_from_write_interface() = 0;
    virtual void set_threshold_from_write_interface(unsigned int threshold) = 0;
    virtual void set_interruption_enable_from_write_interface(bool enable) = 0;

    unsigned int get_threshold() override { return get_threshold_from_write_interface(); }
    void set_threshold(unsigned int threshold) override { set_threshold_from_write_interface(threshold); }
    void set_interruption_enable(bool enable) override {
        set_interruption_enable_from_write_interface(enable);
    }
};
