#pragma once

#include <sys/types.h>

#include <chrono>

namespace test_support {

// The kernel thread id of the calling thread.
pid_t current_thread_id();

// Scheduler state of one thread of this process, as /proc shows it ('S' while it sleeps in a blocking call,
// '?' when it cannot be read).
char thread_state(pid_t tid);

// Waits until thread `tid` sleeps; false when it did not before `deadline`. A sleeping thread is the only
// sign that a blocking call (or the simulation kernel waiting for outside input) has been entered.
bool sleeps_before(pid_t tid, std::chrono::steady_clock::time_point deadline);

}  // namespace test_support
