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
// The same on a channel whose width (not 0) the caller has already asked for.
void fifo_read(generic_get_if& channel, unsigned int width, void* buffer, unsigned int bytes);
void fifo_write(generic_put_if& channel, unsigned int width, const void* buffer, unsigned int bytes);

}  // namespace fifo_helper
