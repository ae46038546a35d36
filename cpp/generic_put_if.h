#pragma once

#include <systemc>

#include "cpp/has_width_if.h"

// Writing side of a word channel. `word` points at get_width() bytes owned by the caller.
class generic_put_if : public virtual sc_core::sc_interface, public virtual has_width_if {
public:
    virtual ~generic_put_if() = default;
    // Blocks the calling thread process until there is room.
    virtual void put(const void* word) = 0;
    virtual bool nb_can_put() const = 0;
    virtual bool nb_put(const void* word) = 0;
    // Notified when words were read.
    virtual const sc_core::sc_event& ok_to_put() const = 0;
};
