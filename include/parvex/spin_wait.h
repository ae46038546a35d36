#pragma once

#include <chrono>
#include <thread>

namespace parvex {

// How a thread waits for another before it sleeps: it stays runnable for a short while, yielding its
// processor on every turn, and returns whether `ready` came true meanwhile. A thread woken on another, idle
// processor starts tens of microseconds late on a virtual host, longer than a whole loopback round trip; a
// waiter that stays runnable needs no such wake-up, and yielding lets the thread it waits for run here at
// once when both share a processor (a busy spin would keep that one off it).
template <typename Ready>
bool spin_briefly(Ready ready) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(50);
    while (!ready()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::yield();
    }
    return true;
}

}  // namespace parvex
