#pragma once

#include <sys/types.h>

#include <chrono>

namespace test_support {

// The kernel thread id of the calling thread.
pid_t current_thread_id();

// Scheduler state of one thread of this process, as /proc shows it ('S' while it sleeps in a blocking call,
// '?' when it cannot be read).
char thread_state(pid_t tid);

// Threads of this process.
int thread_count();
// Whether the thread count comes down to `n` within `bound_ms`: a joined thread can still be listed for a
// moment while the kernel releases it.
bool thread_count_returns_to(int n, int bound_ms = 2000);

// Waits until thread `tid` sleeps; false when it did not before `deadline`. A sleeping thread is the only
// sign that a blocking call (or the simulation kernel waiting for outside input) has been entered.
bool sleeps_before(pid_t tid, std::chrono::steady_clock::time_point deadline);

}  // namespace test_support
