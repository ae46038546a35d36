#include "platform/generic_throughput.h"

#include <utility>

generic_throughput::generic_throughput(timer_callback callbacks, double ticks_per_second,
                                       std::function<uint32_t()> count_function)
    : callbacks(std::move(callbacks)),
      count_function(std::move(count_function)),
      ticks_per_second(ticks_per_second) {
    const uint64_t t1 = this->callbacks.value();
    const uint64_t t2 = this->callbacks.value();
    overhead = t1 > t2 ? t1 - t2 : t2 - t1;
    generic_throughput::reset();
}

void generic_throughput::reset() {
    callbacks.stop();
    callbacks.reset();
    callbacks.start();
    last_count = count_function();
    last_time = callbacks.value();
}

throughput_value generic_throughput::get_throughput() {
    const uint32_t count = count_function();
    const uint64_t now = callbacks.value();

    // Time went back or the counter did: nothing sensible can be measured over this window.
    if (last_time > now || last_count > count) {
        reset();
        return {-1.0, 0.0};
    }

    const uint32_t items = count - last_count;
    throughput_value result{-1.0, 0.0};
    // Both ends of the window paid one timer read; a window no longer than that measures nothing.
    if (last_time + 2 * overhead < now) {
        const uint64_t elapsed = now - last_time - 2 * overhead;
        result.seconds = static_cast<double>(elapsed) / ticks_per_second;
        result.throughput = static_cast<double>(items) / result.seconds;
    }
    // Without items the window keeps its start, so a later reading covers the longer window.
    if (items != 0) {
        last_time = now;
        last_count = count;
    }
    return result;
}
