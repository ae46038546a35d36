#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>

// An unbounded queue whose pop waits for an element. Once stopped, pop never waits again: it throws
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
        }
        condition.notify_one();
    }

    T pop() {
        std::unique_lock<std::mutex> lock(mutex);
        condition.wait(lock, [this] { return stopped || !queue.empty(); });
        if (stopped) {
            if (!queue.empty()) queue.pop_front();
            throw blocking_queue_stopped();
        }
        T value = queue.front();
        queue.pop_front();
        return value;
    }

    void stop() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopped = true;
        }
        condition.notify_all();
    }

private:
    std::deque<T> queue;
    std::mutex mutex;
    std::condition_variable condition;
    bool stopped = false;
};
