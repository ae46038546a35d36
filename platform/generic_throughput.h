#pragma once

#include <cstdint>
#include <functional>

#include "platform/throughput_if.h"

// The time base of a meter.
struct timer_callback {
    std::function<void()> start;
    std::function<void()> stop;
    std::function<void()> reset;
    std::function<uint64_t()> value;  // current tick count
};

// The meter that does the work; the other meters only choose its time base and item counter.
class generic_throughput : public throughput_if {
public:
    generic_throughput(timer_callback callbacks, double ticks_per_second,
                       std::function<uint32_t()> count_function);

    throughput_value get_throughput() override;
    void reset() override;

private:
    timer_callback callbacks;
    std::function<uint32_t()> count_function;
    double ticks_per_second;
    uint32_t last_count = 0;  // count at the start of the window
    uint64_t last_time = 0;   // timer value at the start of the window
    uint64_t overhead = 0;    // ticks that one timer read costs, measured once
};
