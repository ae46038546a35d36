/*
 * Reads a thread's state from /proc and polls it until the thread sleeps or time runs out.
 */
#include "tests/support/thread_state.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace test_support {

pid_t current_thread_id() { return static_cast<pid_t>(syscall(SYS_gettid)); }

char thread_state(pid_t tid) {
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The thread name stands in parentheses and may itself contain one, so the last is taken: "7
    // (a) b) S" gives S.
    const size_t paren = text.rfind(')');
    return paren == std::string::npos || paren + 2 >= text.size() ? '?' : text[paren + 2];
}

bool sleeps_before(pid_t tid, std::chrono::steady_clock::time_point deadline) {
    while (thread_state(tid) != 'S') {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

}  // namespace test_support
