/*
 * Gives tests TCP endpoints on the loopback interface: a listener that is ready for connections
 * once constructed, and blocking helpers that send or receive a whole run of bytes. A descriptor
 * returned by accept_fd belongs to the caller; the listener closes only its own.
 */
#include "tests/support/loopback_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace test_support {

LoopbackListener::LoopbackListener(bool inheritable) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | (inheritable ? 0 : SOCK_CLOEXEC), 0);
    if (fd_ < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port, whose number is known only after getsockname
    // below.
    a.sin_port = 0;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 16) != 0) {
        throw std::runtime_error(std::string("bind/listen: ") + std::strerror(errno));
    }
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
}

LoopbackListener::~LoopbackListener() { close(); }

void LoopbackListener::close() {
    if (fd_ >= 0) ::close(fd_);
    // The -1 makes a second close harmless, such as the destructor's after an explicit call, when
    // the old number may already belong to another descriptor.
    fd_ = -1;
}

int LoopbackListener::accept_fd(int timeout_ms) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, timeout_ms) <= 0) return -1;
    const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) {
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    return fd;
}

std::string unused_loopback_service() {
    LoopbackListener taken;
    // The text is built before the destructor of taken closes the socket.
    return taken.port_text();
}

bool send_all(int fd, const unsigned char* data, size_t size) {
    while (size > 0) {
        // send may take fewer bytes than asked, hence the loop. MSG_NOSIGNAL makes a closed
        // connection show up as EPIPE instead of a SIGPIPE that would end the test program.
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

std::vector<unsigned char> read_until_eof(int fd) {
    std::vector<unsigned char> out;
    unsigned char chunk[65536];
    for (;;) {
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.insert(out.end(), chunk, chunk + n);
    }
    return out;
}

}  // namespace test_support
