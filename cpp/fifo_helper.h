#pragma once

#include <systemc>

#include "cpp/generic_get_if.h"
#include "cpp/generic_put_if.h"

// Moves a byte buffer through a word channel, one blocking get or put per word. Thread processes only.
// A trailing partial word goes through a scratch word, so no byte outside the buffer is touched. A width of 0
// (a terminated port, which has already reported) moves nothing.
namespace fifo_helper {

void fifo_read(sc_core::sc_port<generic_get_if>* port, void* buffer, unsigned int bytes);
void fifo_write(sc_core::sc_port<generic_put_if>* port, const void* buffer, unsigned int bytes);

// The trailing partial word of a transfer.
void read_partial_word(generic_get_if& channel, unsigned int width, unsigned char* out, unsigned int bytes);
void write_partial_word(generic_put_if& channel, unsigned int width, const unsigned char* in,
                        unsigned int bytes);

// The same on a channel whose width (not 0) the caller has already asked for. Inline: the module API moves
// every word through here.
inline void fifo_read(generic_get_if& channel, unsigned int width, void* buffer, unsigned int bytes) {
    unsigned char* out = static_cast<unsigned char*>(buffer);
    unsigned int at = 0;
    for (; bytes - at >= width; at += width) channel.get(out + at);
    if (at != bytes) read_partial_word(channel, width, out + at, bytes - at);
}

inline void fifo_write(generic_put_if& channel, unsigned int width, const void* buffer, unsigned int bytes) {
    const unsigned char* in = static_cast<const unsigned char*>(buffer);
    unsigned int at = 0;
    for (; bytes - at >= width; at += width) channel.put(in + at);
    if (at != bytes) write_partial_word(channel, width, in + at, bytes - at);
}

}  // namespace fifo_helper
