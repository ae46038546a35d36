#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace test_support {

// This process's standard output (descriptor 1) taken into a pipe and read on a thread of its own, so that a
// test can wait for a text while the code under test goes on printing. The destructor gives the standard
// output back. Code that prints through stdio must flush for its text to arrive.
class StdoutTap {
public:
    StdoutTap();
    ~StdoutTap();
    StdoutTap(const StdoutTap&) = delete;
    StdoutTap& operator=(const StdoutTap&) = delete;

    // Waits until `part` has been printed `times` times; false when it had not within `bound`.
    bool wait_for(const std::string& part, size_t times, std::chrono::milliseconds bound);
    // Gives the standard output back and answers everything printed meanwhile. Once only.
    std::string end();

private:
    void read_pipe(int fd);

    int saved_stdout_ = -1;
    std::mutex mutex_;
    std::condition_variable grown_;
    std::string text_;
    std::thread reader_;
};

}  // namespace test_support
