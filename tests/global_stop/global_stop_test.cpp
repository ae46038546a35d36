// The stop flag is process-wide and never cleared: each TEST runs in its own process (one CTest case each).
#include "cpp/global_stop.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Releases every participant at once so that the notifiers really race each other and the waiters.
class start_line {
public:
    explicit start_line(int participants) : remaining_(participants) {}
    void arrive_and_wait() {
        remaining_.fetch_sub(1);
        while (remaining_.load() > 0) std::this_thread::yield();
    }

private:
    std::atomic<int> remaining_;
};

}  // namespace

TEST(GlobalStop, NotifyBeforeWaitIsNotLost) {
    if (global_stop_requested()) GTEST_SKIP() << "needs a fresh process (CTest runs each case alone)";
    notify_global_stop();
    EXPECT_TRUE(global_stop_requested());
    // Would block for good if the notification were only a wake-up.
    wait_for_global_stop();
    wait_for_global_stop();
    notify_global_stop();
    EXPECT_TRUE(global_stop_requested());
}

TEST(GlobalStop, WaiterBlockedBeforeTheRequestWakes) {
    if (global_stop_requested()) GTEST_SKIP() << "needs a fresh process (CTest runs each case alone)";
    std::atomic<bool> started{false};
    std::atomic<bool> returned{false};
    std::thread waiter([&] {
        started = true;
        wait_for_global_stop();
        returned = true;
    });
    while (!started) std::this_thread::yield();
    EXPECT_FALSE(global_stop_requested());
    notify_global_stop();
    waiter.join();
    EXPECT_TRUE(returned);
}

// Several notifiers (stop file, peer link end, end of simulation) and several waiters at once: every waiter
// returns, and the flag is set. Run under ThreadSanitizer this also checks that nothing races.
TEST(GlobalStop, ConcurrentNotifiersAndWaiters) {
    if (global_stop_requested()) GTEST_SKIP() << "needs a fresh process (CTest runs each case alone)";
    constexpr int kWaiters = 4;
    constexpr int kNotifiers = 4;
    start_line line(kWaiters + kNotifiers);
    std::atomic<int> woken{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kWaiters; ++i) {
        threads.emplace_back([&] {
            line.arrive_and_wait();
            wait_for_global_stop();
            woken.fetch_add(1);
        });
    }
    for (int i = 0; i < kNotifiers; ++i) {
        threads.emplace_back([&] {
            line.arrive_and_wait();
            notify_global_stop();
            EXPECT_TRUE(global_stop_requested());
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(woken.load(), kWaiters);
    EXPECT_TRUE(global_stop_requested());
    // A late waiter returns at once.
    wait_for_global_stop();
}

// The descriptor for waits in poll(): readable once the stop is requested, whether it was asked for before
// the request or after, and readable for good (a second waiter sees it too).
TEST(GlobalStop, DescriptorBecomesReadableWithTheRequest) {
    if (global_stop_requested()) GTEST_SKIP() << "needs a fresh process (CTest runs each case alone)";
    const int before = global_stop_descriptor();
    ASSERT_GE(before, 0);
    EXPECT_EQ(global_stop_descriptor(), before) << "one descriptor for the process";
    pollfd p{before, POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 0), 0) << "readable before the request";
    std::thread waiter([&] {
        pollfd w{before, POLLIN, 0};
        EXPECT_EQ(poll(&w, 1, 10000), 1) << "not readable within 10 s of the request";
    });
    notify_global_stop();
    waiter.join();
    for (int i = 0; i < 2; ++i) {
        p.revents = 0;
        EXPECT_EQ(poll(&p, 1, 0), 1) << "poll " << i;
        EXPECT_TRUE(p.revents & POLLIN) << "poll " << i;
    }
}

TEST(GlobalStop, DescriptorAskedForAfterTheRequestIsReadable) {
    if (global_stop_requested()) GTEST_SKIP() << "needs a fresh process (CTest runs each case alone)";
    notify_global_stop();
    pollfd p{global_stop_descriptor(), POLLIN, 0};
    ASSERT_GE(p.fd, 0);
    EXPECT_EQ(poll(&p, 1, 0), 1);
}
