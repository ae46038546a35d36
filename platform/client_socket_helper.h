#pragma once

#include <chrono>
#include <cstdint>

#include "platform/line_points.h"

// The image client link's socket. A function that closes it after an error sets it to invalid_socket, so
// every later call on the link fails at once without touching a descriptor that may since belong to someone
// else.
using socket_handle = int;
constexpr socket_handle invalid_socket = -1;

// Sends run on the kernel's thread: a client that takes no byte for this long, or a stop requested while a
// send waits for room, fails the send, so that a client that stopped reading cannot freeze the simulation.
constexpr std::chrono::seconds send_stall_limit{5};

// Receives exactly width x height bytes (one image) into buffer; true when complete. On a receive error or
// the client closing the connection, prints "Error while reading. bytes=%d\n", closes the socket and returns
// false.
bool get_image_by_socket(socket_handle& sock, void* buffer, uint32_t width, uint32_t height);

// The receive of get_image_by_socket without its failure handling, for a caller on another thread: receives
// exactly `size` bytes into buffer and returns true, or returns false with what the failing receive returned
// in `failed_with` (0 when the client closed the connection, -1 on an error). Prints nothing and leaves the
// socket open.
bool receive_exactly(socket_handle sock, unsigned char* buffer, uint32_t size, int& failed_with);
// Takes, without waiting, what the client has already sent of the next `size` bytes: adds it at buffer +
// received. Returns false, with what the failing receive returned in `failed_with`, when the client closed the
// connection or the receive failed; true otherwise (received == size when the whole image was there).
bool receive_available(socket_handle sock, unsigned char* buffer, uint32_t size, uint32_t& received,
                       int& failed_with);
// The failure handling of get_image_by_socket: prints "Error while reading. bytes=%d\n" with what the failing
// receive returned and closes the socket.
void report_failed_read(socket_handle& sock, int failed_with);

// Sends one line block: the count as 4 little-endian bytes, then count x 16 bytes of records.
bool send_lines(socket_handle& sock, const line_points* lines, uint32_t count);

// Sends one frame duration in seconds: the 8 bytes of the IEEE 754 double, little-endian.
bool send_duration(socket_handle& sock, double seconds);

// Sends one image with its size: the byte count width x height as 4 little-endian bytes, then the pixels.
bool send_image(socket_handle& sock, const uint8_t* pixels, uint32_t width, uint32_t height);

// Closes an open socket and marks it closed; does nothing on a closed one.
void close_socket(socket_handle& sock);
