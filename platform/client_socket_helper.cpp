#include "platform/client_socket_helper.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace {

// The wire is little-endian whatever the host; the client decodes fixed byte positions.
void put_le(unsigned char* out, uint64_t value, size_t size) {
    for (size_t i = 0; i < size; ++i) out[i] = static_cast<unsigned char>(value >> (8 * i));
}

// Sends the whole field, continuing after short sends. On an error the socket is closed before returning
// false.
bool send_field(socket_handle& sock, const void* data, size_t size) {
    if (sock == invalid_socket) return false;
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        // MSG_NOSIGNAL: a client that went away must fail this send, not kill the simulator with SIGPIPE.
        const ssize_t n = ::send(sock, p, size, MSG_NOSIGNAL);
        if (n < 0) {
            // A signal delivered to the process is no sign of a lost link.
            if (errno == EINTR) continue;
            close_socket(sock);
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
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
    if (sock == invalid_socket) {
        printf("Error while reading. bytes=%d\n", -1);
        return false;
    }
    unsigned char* out = static_cast<unsigned char*>(buffer);
    uint32_t received = 0;
    while (received < size) {
        // Never ask for more than this image: the next image's bytes stay in the socket for the next call.
        const ssize_t n = ::recv(sock, out + received, size - received, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            printf("Error while reading. bytes=%d\n", static_cast<int>(n));
            close_socket(sock);
            return false;
        }
        received += static_cast<uint32_t>(n);
    }
    return true;
}

bool send_lines(socket_handle& sock, const line_points* lines, uint32_t count) {
    unsigned char header[4];
    put_le(header, count, sizeof header);
    if (!send_field(sock, header, sizeof header)) {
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
    unsigned char field[8];
    put_le(field, bits, sizeof field);
    if (!send_field(sock, field, sizeof field)) {
        printf("Error while sending duration\n");
        return false;
    }
    return true;
}

bool send_image(socket_handle& sock, const uint8_t* pixels, uint32_t width, uint32_t height) {
    const uint32_t size = width * height;
    unsigned char header[4];
    put_le(header, size, sizeof header);
    if (!send_field(sock, header, sizeof header)) {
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
