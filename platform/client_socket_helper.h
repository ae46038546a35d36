#pragma once

#include <cstdint>

#include "platform/line_points.h"

// The image client link's socket. A function that closes it after an error sets it to invalid_socket, so
// every later call on the link fails at once without touching a descriptor that may since belong to someone
// else.
using socket_handle = int;
constexpr socket_handle invalid_socket = -1;

// Receives exactly width x height bytes (one image) into buffer; true when complete. On a receive error or
// the client closing the connection, prints "Error while reading. bytes=%d\n", closes the socket and returns
// false.
bool get_image_by_socket(socket_handle& sock, void* buffer, uint32_t width, uint32_t height);

// Sends one line block: the count as 4 little-endian bytes, then count x 16 bytes of records.
bool send_lines(socket_handle& sock, const line_points* lines, uint32_t count);

// Sends one frame duration in seconds: the 8 bytes of the IEEE 754 double, little-endian.
bool send_duration(socket_handle& sock, double seconds);

// Sends one image with its size: the byte count width x height as 4 little-endian bytes, then the pixels.
bool send_image(socket_handle& sock, const uint8_t* pixels, uint32_t width, uint32_t height);

// Closes an open socket and marks it closed; does nothing on a closed one.
void close_socket(socket_handle& sock);
