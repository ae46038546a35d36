/*
 * Keeps one flag, mutex and condition variable for the whole process. notify_global_stop sets the
 * flag under the mutex and then wakes the waiters, whose predicate reads the same flag.
 */
#include "cpp/global_stop.h"

namespace {

struct global_stop_state {
    std::mutex mutex;
    std::condition_variable condition;
    bool requested = false;
};

// Leaked on purpose: never destroyed, so a thread still running during static destruction finds it intact.
global_stop_state& state() {
    static global_stop_state* const instance = new global_stop_state();
    return *instance;
}

}  // namespace

std::condition_variable& global_stop() { return state().condition; }

std::mutex& global_stop_mutex() { return state().mutex; }

bool global_stop_requested() {
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().requested;
}

void notify_global_stop() {
    global_stop_state& s = state();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.requested = true;
    }
    // Sent after the lock is dropped, so a woken thread need not wait for this one to release the
    // mutex.
    s.condition.notify_all();
}

void wait_for_global_stop() {
    global_stop_state& s = state();
    std::unique_lock<std::mutex> lock(s.mutex);
    // The predicate is tested before sleeping and after each wake-up, so a spurious wake-up does
    // not end the wait.
    s.condition.wait(lock, [&s] { return s.requested; });
}
