#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/generic_throughput.h"
#include "platform/throughput_if.h"

// A meter on simulated time. The meters know nothing of SystemC: the caller hands in the time, in
// picoseconds.
class zorvik_throughput : public throughput_if {
public:
    explicit zorvik_throughput(std::function<uint64_t()> value);
    ~zorvik_throughput() override;

    throughput_value get_throughput() override;
    void reset() override;

private:
    std::unique_ptr<generic_throughput> meter;
};
