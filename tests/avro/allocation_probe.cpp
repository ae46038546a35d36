/*
 * Replaces the global allocation operators with versions on malloc and free. While a flag is set,
 * each new request is compared with the largest size kept so far.
 */
#include "tests/avro/allocation_probe.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<bool> g_tracking{false};
std::atomic<size_t> g_largest{0};
}  // namespace

void* operator new(size_t size) {
    if (g_tracking && size > g_largest) g_largest = size;
    // A zero-size request asks for one byte, because malloc(0) may return null, which would throw
    // here.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace allocation_probe {

void start() {
    g_largest = 0;
    g_tracking = true;
}

size_t stop() {
    g_tracking = false;
    return g_largest;
}

}  // namespace allocation_probe
