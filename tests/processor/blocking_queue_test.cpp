// The bridge's event queue: order, the blocking pop, and the stop that every consumer must see.
#include "cpp/blocking_queue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace {

// Bound on a hand-over between threads; only reached when the queue is broken.
constexpr std::chrono::seconds kBound(5);

}  // namespace

TEST(BlockingQueue, PopsInOrderOfPush) {
    blocking_queue<int> queue;
    for (int i : {3, 1, 2}) queue.push(i);
    EXPECT_EQ(queue.pop(), 3);
    EXPECT_EQ(queue.pop(), 1);
    EXPECT_EQ(queue.pop(), 2);
}

TEST(BlockingQueue, PopWaitsForAPush) {
    blocking_queue<int> queue;
    std::promise<void> popping;
    auto popped = std::async(std::launch::async, [&] {
        popping.set_value();
        return queue.pop();
    });
    popping.get_future().wait();
    EXPECT_EQ(popped.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout)
        << "pop returned from an empty queue";
    queue.push(7);
    ASSERT_EQ(popped.wait_for(kBound), std::future_status::ready);
    EXPECT_EQ(popped.get(), 7);
}

TEST(BlockingQueue, StopWakesAWaitingPop) {
    blocking_queue<int> queue;
    auto popped = std::async(std::launch::async, [&] { return queue.pop(); });
    queue.stop();
    ASSERT_EQ(popped.wait_for(kBound), std::future_status::ready);
    EXPECT_THROW(popped.get(), blocking_queue_stopped);
}

// After the stop every pop throws, each dropping one element; pushes are still taken and only dropped.
TEST(BlockingQueue, StoppedQueueThrowsAndDrops) {
    blocking_queue<int> queue;
    queue.push(1);
    queue.push(2);
    queue.stop();
    queue.push(3);
    for (int i = 0; i < 4; ++i) EXPECT_THROW(queue.pop(), std::exception) << "pop " << i;
}
