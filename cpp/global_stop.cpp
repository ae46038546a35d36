#include "cpp/global_stop.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace {

constexpr int kNotCreated = -2;

struct global_stop_state {
    std::mutex mutex;
    std::condition_variable condition;
    bool requested = false;
    // An eventfd whose count becomes 1 with the request; kNotCreated until the first caller asks for it.
    int descriptor = kNotCreated;
};

void signal_descriptor(int descriptor) {
    const uint64_t one = 1;
    // Cannot fail short of a counter about to overflow, and it is written once.
    [[maybe_unused]] const ssize_t written = write(descriptor, &one, sizeof one);
}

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
        if (!s.requested && s.descriptor >= 0) signal_descriptor(s.descriptor);
        s.requested = true;
    }
    s.condition.notify_all();
}

void wait_for_global_stop() {
    global_stop_state& s = state();
    std::unique_lock<std::mutex> lock(s.mutex);
    // The predicate is tested before sleeping and after each wake-up, so a spurious wake-up does
    // not end the wait.
    s.condition.wait(lock, [&s] { return s.requested; });
}

int global_stop_descriptor() {
    global_stop_state& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.descriptor == kNotCreated) {
        s.descriptor = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (s.descriptor >= 0 && s.requested) signal_descriptor(s.descriptor);
    }
    return s.descriptor;
}
