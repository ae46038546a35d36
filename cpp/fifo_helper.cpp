/*
 * Asks the port for its word width once, then runs the inline word loops on the bound channel;
 * leftover bytes go through a full-width scratch word.
 */
#include "cpp/fifo_helper.h"

#include <cstring>
#include <vector>

namespace fifo_helper {

void fifo_read(sc_core::sc_port<generic_get_if>* port, void* buffer, unsigned int bytes) {
    const unsigned int width = (*port)->get_width();
    if (width == 0) return;
    fifo_read(*port->operator->(), width, buffer, bytes);
}

void fifo_write(sc_core::sc_port<generic_put_if>* port, const void* buffer, unsigned int bytes) {
    const unsigned int width = (*port)->get_width();
    if (width == 0) return;
    fifo_write(*port->operator->(), width, buffer, bytes);
}

// Takes a whole word off the channel and drops what lies past `bytes`. With 4-byte words and a
// 10-byte buffer, the last 2 bytes come through here.
void read_partial_word(generic_get_if& channel, unsigned int width, unsigned char* out, unsigned int bytes) {
    std::vector<unsigned char> scratch(width);
    channel.get(scratch.data());
    std::memcpy(out, scratch.data(), bytes);
}

void write_partial_word(generic_put_if& channel, unsigned int width, const unsigned char* in,
                        unsigned int bytes) {
    // The zero fill gives the padding bytes a defined value.
    std::vector<unsigned char> scratch(width, 0);
    std::memcpy(scratch.data(), in, bytes);
    channel.put(scratch.data());
}

}  // namespace fifo_helper
