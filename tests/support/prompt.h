#pragma once

#include <chrono>

namespace test_support {

// How long a call that must return promptly (a stop, a teardown, a wait that an end has bounded) may take:
// one bound for every such check. Well below every wait it would otherwise be stuck in (an answer that never
// comes, a peer's time-out, a join), and roomy enough for a sanitizer build on a loaded host.
constexpr double kPromptSeconds = 3.0;

// Seconds of wall-clock time since `start`.
inline double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace test_support
