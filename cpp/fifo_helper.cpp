#include "cpp/fifo_helper.h"

#include <cstring>
#include <vector>

#include "cpp/tlm_helper.h"

namespace fifo_helper {

void fifo_read(sc_core::sc_port<generic_get_if>* port, void* buffer, unsigned int bytes) {
    const unsigned int width = (*port)->get_width();
    if (width == 0) return;
    fifo_read(*port->operator->(), width, buffer, bytes);
}

void fifo_read(generic_get_if& channel, unsigned int width, void* buffer, unsigned int bytes) {
    unsigned char* out = static_cast<unsigned char*>(buffer);
    const unsigned int words = tlm_helper::number_of_required_accesses(bytes, static_cast<int>(width));
    for (unsigned int i = 0; i < words; ++i) {
        const unsigned int at = i * width;
        if (bytes - at >= width) {
            channel.get(out + at);
        } else {
            std::vector<unsigned char> scratch(width);
            channel.get(scratch.data());
            std::memcpy(out + at, scratch.data(), bytes - at);
        }
    }
}

void fifo_write(sc_core::sc_port<generic_put_if>* port, const void* buffer, unsigned int bytes) {
    const unsigned int width = (*port)->get_width();
    if (width == 0) return;
    fifo_write(*port->operator->(), width, buffer, bytes);
}

void fifo_write(generic_put_if& channel, unsigned int width, const void* buffer, unsigned int bytes) {
    const unsigned char* in = static_cast<const unsigned char*>(buffer);
    const unsigned int words = tlm_helper::number_of_required_accesses(bytes, static_cast<int>(width));
    for (unsigned int i = 0; i < words; ++i) {
        const unsigned int at = i * width;
        if (bytes - at >= width) {
            channel.put(in + at);
        } else {
            std::vector<unsigned char> scratch(width, 0);
            std::memcpy(scratch.data(), in + at, bytes - at);
            channel.put(scratch.data());
        }
    }
}

}  // namespace fifo_helper
