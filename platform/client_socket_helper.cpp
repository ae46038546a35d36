#include "platform/client_socket_helper.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "cpp/global_stop.h"
#include "include/parvex/int_bytes.h"

namespace {

using link_clock = std::chrono::steady_clock;

std::atomic<int64_t> warning_after_ms{10000};
std::atomic<int64_t> warning_repeat_ms{60000};

// The waits of one link call. Each wait holds the kernel's thread, so simulated time stands still while it
// lasts.
class link_waiter {
public:
    explicit link_waiter(const wait_description& waiting)
        : waiting(waiting), started(link_clock::now()), progress(started) {}

    // Bytes moved: the time without progress starts again.
    void moved() { progress = link_clock::now(); }

    // Waits until the socket is ready for `events`, or has an error or end that the next receive or send
    // reports. Throws link_stopped once a stop is requested; false when the wait itself failed.
    bool wait(socket_handle sock, short events) {
        const int stop = global_stop_descriptor();
        for (;;) {
            if (global_stop_requested()) throw link_stopped();
            const link_clock::time_point now = link_clock::now();
            const link_clock::time_point warn_at =
                std::max(progress + std::chrono::milliseconds(warning_after_ms.load()),
                         warned + std::chrono::milliseconds(warning_repeat_ms.load()));
            if (now >= warn_at) {
                warn(now);
                continue;
            }
            auto timeout = std::chrono::ceil<std::chrono::milliseconds>(warn_at - now);
            // Without the stop's descriptor the stop is looked at between short waits.
            if (stop < 0) timeout = std::min(timeout, std::chrono::milliseconds(100));
            pollfd fds[2] = {{sock, events, 0}, {stop, POLLIN, 0}};
            const int ready = ::poll(fds, stop >= 0 ? 2 : 1, static_cast<int>(timeout.count()));
            if (ready < 0 && errno != EINTR) return false;
            if (ready > 0 && fds[1].revents != 0) throw link_stopped();
            if (ready > 0 && fds[0].revents != 0) return true;
        }
    }

private:
    void warn(link_clock::time_point now) {
        warned = now;
        printf(
            "WARNING: %s has waited %.1f s for %s; the simulation waits with it. To end the run, create a "
            "file named \"sc_stop\" in the simulator's working directory.\n",
            waiting.who, std::chrono::duration<double>(now - started).count(), waiting.what.c_str());
        fflush(stdout);
    }

    const wait_description& waiting;
    const link_clock::time_point started;
    link_clock::time_point progress;
    link_clock::time_point warned = link_clock::time_point::min();
};

// Sends the whole field, continuing after short sends and waiting for room as long as the connection is
// open. On an error the socket is closed before returning false.
bool send_field(socket_handle& sock, const void* data, size_t size, link_waiter& waiter) {
    if (sock == invalid_socket) return false;
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        // MSG_NOSIGNAL: a client that went away must fail this send, not kill the simulator with SIGPIPE.
        // MSG_DONTWAIT: a full socket is waited for by the waiter, which also wakes on a stop.
        const ssize_t n = ::send(sock, p, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            p += n;
            size -= static_cast<size_t>(n);
            waiter.moved();
            continue;
        }
        // A signal delivered to the process is no sign of a lost link.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waiter.wait(sock, POLLOUT)) continue;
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

bool get_image_by_socket(socket_handle& sock, void* buffer, uint32_t width, uint32_t height,
                         const wait_description& waiting) {
    const uint32_t size = width * height;
    if (size == 0) return true;
    ssize_t n = -1;
    if (sock != invalid_socket) {
        link_waiter waiter(waiting);
        unsigned char* const image = static_cast<unsigned char*>(buffer);
        uint32_t received = 0;
        while (received < size) {
            // Never ask for more than this image: the next image's bytes stay in the socket for the next
            // call.
            n = ::recv(sock, image + received, size - received, MSG_DONTWAIT);
            if (n > 0) {
                received += static_cast<uint32_t>(n);
                waiter.moved();
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waiter.wait(sock, POLLIN)) continue;
            break;
        }
        if (received == size) return true;
    }
    // What the failing receive returned: 0 when the client closed the connection, -1 on an error.
    printf("Error while reading. bytes=%d\n", static_cast<int>(n));
    close_socket(sock);
    return false;
}

bool send_lines(socket_handle& sock, const line_points* lines, uint32_t count,
                const wait_description& waiting) {
    link_waiter waiter(waiting);
    // The wire is little-endian whatever the host; the client decodes fixed byte positions.
    std::array<uint8_t, 4> header;
    parvex::int_to_bytes(count, header);
    if (!send_field(sock, header.data(), header.size(), waiter)) {
        printf("Error while sending number of lines\n");
        return false;
    }
    if (count == 0) return true;
    if (!send_field(sock, lines, static_cast<size_t>(count) * sizeof(line_points), waiter)) {
        printf("Error while sending points\n");
        return false;
    }
    return true;
}

bool send_duration(socket_handle& sock, double seconds, const wait_description& waiting) {
    link_waiter waiter(waiting);
    static_assert(sizeof(double) == 8, "the duration is an 8-byte IEEE 754 double on the wire");
    uint64_t bits = 0;
    std::memcpy(&bits, &seconds, sizeof bits);
    std::array<uint8_t, 8> field;
    parvex::int_to_bytes(bits, field);
    if (!send_field(sock, field.data(), field.size(), waiter)) {
        printf("Error while sending duration\n");
        return false;
    }
    return true;
}

bool send_image(socket_handle& sock, const uint8_t* pixels, uint32_t width, uint32_t height,
                const wait_description& waiting) {
    link_waiter waiter(waiting);
    const uint32_t size = width * height;
    std::array<uint8_t, 4> header;
    parvex::int_to_bytes(size, header);
    if (!send_field(sock, header.data(), header.size(), waiter)) {
        printf("Error while sending number of bytes\n");
        return false;
    }
    if (size == 0) return true;
    if (!send_field(sock, pixels, size, waiter)) {
        printf("Error while sending image pixels\n");
        return false;
    }
    return true;
}

void set_link_wait_warning(std::chrono::milliseconds after, std::chrono::milliseconds repeat) {
    warning_after_ms = after.count();
    warning_repeat_ms = repeat.count();
}
