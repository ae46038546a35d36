#include "platform/zorvik_throughput.h"

#include <utility>

namespace {

uint32_t generic_count = 0;

// Every call counts one item, so a meter that is only reset and read gains one item per frame.
uint32_t static_generic_count() { return generic_count++; }

void no_operation() {}

}  // namespace

zorvik_throughput::zorvik_throughput(std::function<uint64_t()> value)
    : meter(new generic_throughput({no_operation, no_operation, no_operation, std::move(value)}, 1e12,
                                   static_generic_count)) {}

zorvik_throughput::~zorvik_throughput() = default;

throughput_value zorvik_throughput::get_throughput() { return meter->get_throughput(); }

void zorvik_throughput::reset() { meter->reset(); }
