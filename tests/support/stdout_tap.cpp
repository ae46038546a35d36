#include "tests/support/stdout_tap.h"

#include <unistd.h>

#include <cstdio>
#include <stdexcept>

#include "tests/support/text.h"

namespace test_support {

StdoutTap::StdoutTap() {
    int ends[2];
    std::fflush(stdout);
    saved_stdout_ = dup(1);
    if (saved_stdout_ < 0 || pipe(ends) != 0) throw std::runtime_error("StdoutTap: no pipe");
    dup2(ends[1], 1);
    close(ends[1]);
    reader_ = std::thread(&StdoutTap::read_pipe, this, ends[0]);
}

StdoutTap::~StdoutTap() {
    if (saved_stdout_ >= 0) end();
}

std::string StdoutTap::end() {
    std::fflush(stdout);
    // The pipe's last write end goes: the reader sees its end.
    dup2(saved_stdout_, 1);
    close(saved_stdout_);
    saved_stdout_ = -1;
    reader_.join();
    return text_;
}

void StdoutTap::read_pipe(int fd) {
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0) break;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            text_.append(buffer, static_cast<size_t>(got));
        }
        grown_.notify_all();
    }
    close(fd);
}

bool StdoutTap::wait_for(const std::string& part, size_t times, std::chrono::milliseconds bound) {
    std::unique_lock<std::mutex> lock(mutex_);
    return grown_.wait_for(lock, bound, [&] { return count_of(text_, part) >= times; });
}

}  // namespace test_support
