#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>

#include "include/parvex/spin_wait.h"

// An unbounded queue whose pop waits for an element, spinning a little before it sleeps (the producer is
// usually about to push). Once stopped, pop never waits again: it throws
// blocking_queue_stopped, dropping the front element when there is one, so that the consumer learns of the
// stop even with work left in the queue.
class blocking_queue_stopped : public std::exception {
public:
    const char* what() const noexcept override { return "blocking_queue stopped"; }
};

template <typename T>
class blocking_queue {
public:
    blocking_queue() = default;
    ~blocking_queue() { stop(); }

    blocking_queue(const blocking_queue&) = delete;
    blocking_queue& operator=(const blocking_queue&) = delete;

    // Accepted also after stop; the element is then only ever dropped.
    void push(const T& value) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            queue.push_back(value);
            ready.store(true, std::memory_order_release);
        }
        condition.notify_one();
    }

    T pop() {
        parvex::spin_briefly([this] { return ready.load(std::memory_order_acquire); });
        std::unique_lock<std::mutex> lock(mutex);
        condition.wait(lock, [this] { return stopped || !queue.empty(); });
        if (stopped) {
            if (!queue.empty()) queue.pop_front();
            throw blocking_queue_stopped();
        }
        T value = queue.front();
        queue.pop_front();
        ready.store(!queue.empty(), std::memory_order_relaxed);
        return value;
    }

    void stop() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopped = true;
            ready.store(true, std::memory_order_release);
        }
        condition.notify_all();
    }

private:
    std::deque<T> queue;
    std::mutex mutex;
    std::condition_variable condition;
    bool stopped = false;
    std::atomic<bool> ready{false};  // stopped or not empty, for a pop that looks without the lock
};
