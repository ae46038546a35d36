#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <string>

#include "platform/line_points.h"

// The image client link's socket. A function that closes it after an error sets it to invalid_socket, so
// every later call on the link fails at once without touching a descriptor that may since belong to someone
// else.
using socket_handle = int;
constexpr socket_handle invalid_socket = -1;

// The calls below run on the kernel's thread and block it until their data has moved: while the image client
// is late, no process runs and simulated time stands still, so the run's results do not depend on the
// client's pace. A call waits as long as the connection is open; a stop ends the wait (link_stopped), and a
// call that has waited 10 s without a byte moving says what it waits for and how to end the run, then again
// at most once a minute.

// What a call waits for, as its warning names it: "WARNING: <who> has waited 10.0 s for <what>; ...".
struct wait_description {
    const char* who;
    std::string what;
};

// Thrown by a call whose wait a stop ended (the global stop, cpp/global_stop.h): the run is ending, the
// call's data did not all move, and nothing was printed. The socket stays open.
class link_stopped : public std::exception {
public:
    const char* what() const noexcept override { return "the run stopped while the image link waited"; }
};

// Receives exactly width x height bytes (one image) into buffer; true when complete. On a receive error or
// the client closing the connection, prints "Error while reading. bytes=%d\n", closes the socket and returns
// false.
bool get_image_by_socket(socket_handle& sock, void* buffer, uint32_t width, uint32_t height,
                         const wait_description& waiting);

// Sends one line block: the count as 4 little-endian bytes, then count x 16 bytes of records.
bool send_lines(socket_handle& sock, const line_points* lines, uint32_t count,
                const wait_description& waiting);

// Sends one frame duration in seconds: the 8 bytes of the IEEE 754 double, little-endian.
bool send_duration(socket_handle& sock, double seconds, const wait_description& waiting);

// Sends one image with its size: the byte count width x height as 4 little-endian bytes, then the pixels.
bool send_image(socket_handle& sock, const uint8_t* pixels, uint32_t width, uint32_t height,
                const wait_description& waiting);

// Closes an open socket and marks it closed; does nothing on a closed one.
void close_socket(socket_handle& sock);

// For tests: how long a call waits without progress before its first warning, and at least how long between
// two warnings of one call (10 s and 60 s unless changed). Any thread.
void set_link_wait_warning(std::chrono::milliseconds after, std::chrono::milliseconds repeat);
