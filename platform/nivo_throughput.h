#pragma once

#include <memory>

#include "platform/generic_throughput.h"
#include "platform/throughput_if.h"

// A meter on the processor's global timer (333 MHz). In the simulator the timer driver is a set of stubs
// whose timer always reads 0, so this meter never sees time pass.
class nivo_throughput : public throughput_if {
public:
    nivo_throughput();
    ~nivo_throughput() override;

    throughput_value get_throughput() override;
    void reset() override;

private:
    std::unique_ptr<generic_throughput> meter;
};
