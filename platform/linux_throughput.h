#pragma once

#include <memory>

#include "platform/generic_throughput.h"
#include "platform/throughput_if.h"

// A meter on the host's wall clock, in milliseconds.
class linux_throughput : public throughput_if {
public:
    linux_throughput();
    ~linux_throughput() override;

    throughput_value get_throughput() override;
    void reset() override;

private:
    std::unique_ptr<generic_throughput> meter;
};
