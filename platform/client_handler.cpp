#include "platform/client_handler.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

// A blocking connect interrupted by a signal goes on in the background and must not be restarted: wait for it
// to finish and take its outcome.
int finish_interrupted_connect(int sock) {
    pollfd p{sock, POLLOUT, 0};
    while (poll(&p, 1, -1) < 0) {
        if (errno != EINTR) return -1;
    }
    int so_error = 0;
    socklen_t len = sizeof so_error;
    if (getsockopt(sock, SOL_SOCKET, SO_ERROR, &so_error, &len) != 0) return -1;
    if (so_error != 0) {
        errno = so_error;
        return -1;
    }
    return 0;
}

}  // namespace

client_handler::client_handler(const char* name, const char* host, const char* service)
    : name(name), service(service) {
    // POSIX sockets need no start-up call before first use.
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* result = nullptr;
    error = getaddrinfo(host, service, &hints, &result);
    if (error != 0) {
        printf("%s getaddrinfo failed with error: %d\n", name, error);
        return;
    }

    // Only the first resolved address is tried.
    sock = ::socket(result->ai_family, result->ai_socktype, result->ai_protocol);
    if (sock < 0) {
        sock = invalid_socket;
        error = -1;
        printf("%s failed to open socket\n", name);
        freeaddrinfo(result);
        return;
    }

    error = ::connect(sock, result->ai_addr, result->ai_addrlen);
    if (error != 0 && errno == EINTR) error = finish_interrupted_connect(sock);
    if (error != 0) {
        close_socket(sock);
        printf("%s is unable to connect to server!\n", name);
        freeaddrinfo(result);
        return;
    }
    freeaddrinfo(result);
}

client_handler::~client_handler() {
    if (sock == invalid_socket) return;
    ::shutdown(sock, SHUT_RDWR);
    close_socket(sock);
}
