#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace test_support {

// A TCP listener on 127.0.0.1 at a port the system picks. Inheritable: a child process started later may
// accept on it. Throws std::runtime_error when it cannot listen.
class LoopbackListener {
public:
    explicit LoopbackListener(bool inheritable = false);
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    int fd() const { return fd_; }
    uint16_t port() const { return port_; }
    std::string port_text() const { return std::to_string(port_); }
    // The next connection (without delay on small writes), or -1 when none came within `timeout_ms`; a
    // negative timeout waits without bound.
    int accept_fd(int timeout_ms = 5000);
    void close();

private:
    int fd_;
    uint16_t port_;
};

// A loopback port that nothing listens on: one the system just handed out and took back.
std::string unused_loopback_service();

// Sends all `size` bytes of `data`; false when the connection fails first (errno tells why).
bool send_all(int fd, const unsigned char* data, size_t size);
// Everything `fd` receives until the peer closes the connection or a receive fails.
std::vector<unsigned char> read_until_eof(int fd);

}  // namespace test_support
