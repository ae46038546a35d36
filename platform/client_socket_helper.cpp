#include "platform/client_socket_helper.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "cpp/global_stop.h"
#include "include/parvex/int_bytes.h"

namespace {

using send_clock = std::chrono::steady_clock;

// Waits until the socket takes more bytes, or fails: no byte taken for send_stall_limit since `progress`, or
// a stop requested. The stop has no descriptor to wait on, so it is looked at between short waits.
bool wait_for_room(socket_handle sock, send_clock::time_point progress) {
    constexpr std::chrono::milliseconds stop_check{100};
    for (;;) {
        if (global_stop_requested()) return false;
        const send_clock::duration left = send_stall_limit - (send_clock::now() - progress);
        if (left <= send_clock::duration::zero()) return false;
        const auto wait =
            std::chrono::ceil<std::chrono::milliseconds>(std::min<send_clock::duration>(left, stop_check));
        pollfd p{sock, POLLOUT, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(wait.count()));
        // Room, or an error that the next send reports.
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return false;
    }
}

// Sends the whole field, continuing after short sends. On an error or a stalled client the socket is closed
// before returning false.
bool send_field(socket_handle& sock, const void* data, size_t size) {
    if (sock == invalid_socket) return false;
    const char* p = static_cast<const char*>(data);
    send_clock::time_point progress = send_clock::now();
    while (size > 0) {
        // MSG_NOSIGNAL: a client that went away must fail this send, not kill the simulator with SIGPIPE.
        // MSG_DONTWAIT: a full socket is waited for in wait_for_room, with a bound.
        const ssize_t n = ::send(sock, p, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            p += n;
            size -= static_cast<size_t>(n);
            progress = send_clock::now();
            continue;
        }
        // A signal delivered to the process is no sign of a lost link.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && wait_for_room(sock, progress)) continue;
        close_socket(sock);
        return false;
    }
    return true;
}

}  // namespace

void close_socket(socket_handle& sock) {
    if (sock == invalid_socket) return;
    ::close(sock);
    sock = invalid_socket;
}

bool get_image_by_socket(socket_handle& sock, void* buffer, uint32_t width, uint32_t height) {
    const uint32_t size = width * height;
    if (size == 0) return true;
    int failed_with = -1;
    if (sock != invalid_socket &&
        receive_exactly(sock, static_cast<unsigned char*>(buffer), size, failed_with)) {
        return true;
    }
    report_failed_read(sock, failed_with);
    return false;
}

bool receive_exactly(socket_handle sock, unsigned char* buffer, uint32_t size, int& failed_with) {
    uint32_t received = 0;
    while (received < size) {
        // Never ask for more than this image: the next image's bytes stay in the socket for the next call.
        const ssize_t n = ::recv(sock, buffer + received, size - received, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            failed_with = static_cast<int>(n);
            return false;
        }
        received += static_cast<uint32_t>(n);
    }
    return true;
}

bool receive_available(socket_handle sock, unsigned char* buffer, uint32_t size, uint32_t& received,
                       int& failed_with) {
    while (received < size) {
        const ssize_t n = ::recv(sock, buffer + received, size - received, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        if (n <= 0) {
            failed_with = static_cast<int>(n);
            return false;
        }
        received += static_cast<uint32_t>(n);
    }
    return true;
}

void report_failed_read(socket_handle& sock, int failed_with) {
    printf("Error while reading. bytes=%d\n", failed_with);
    close_socket(sock);
}

bool send_lines(socket_handle& sock, const line_points* lines, uint32_t count) {
    // The wire is little-endian whatever the host; the client decodes fixed byte positions.
    std::array<uint8_t, 4> header;
    parvex::int_to_bytes(count, header);
    if (!send_field(sock, header.data(), header.size())) {
        printf("Error while sending number of lines\n");
        return false;
    }
    if (count == 0) return true;
    if (!send_field(sock, lines, static_cast<size_t>(count) * sizeof(line_points))) {
        printf("Error while sending points\n");
        return false;
    }
    return true;
}

bool send_duration(socket_handle& sock, double seconds) {
    static_assert(sizeof(double) == 8, "the duration is an 8-byte IEEE 754 double on the wire");
    uint64_t bits = 0;
    std::memcpy(&bits, &seconds, sizeof bits);
    std::array<uint8_t, 8> field;
    parvex::int_to_bytes(bits, field);
    if (!send_field(sock, field.data(), field.size())) {
        printf("Error while sending duration\n");
        return false;
    }
    return true;
}

bool send_image(socket_handle& sock, const uint8_t* pixels, uint32_t width, uint32_t height) {
    const uint32_t size = width * height;
    std::array<uint8_t, 4> header;
    parvex::int_to_bytes(size, header);
    if (!send_field(sock, header.data(), header.size())) {
        printf("Error while sending number of bytes\n");
        return false;
    }
    if (size == 0) return true;
    if (!send_field(sock, pixels, size)) {
        printf("Error while sending image pixels\n");
        return false;
    }
    return true;
}
