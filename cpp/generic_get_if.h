#pragma once

#include <systemc>

#include "cpp/has_width_if.h"

// Reading side of a word channel. `word` points at get_width() bytes owned by the caller.
class generic_get_if : public virtual sc_core::sc_interface, public virtual has_width_if {
public:
    virtual ~generic_get_if() = default;
    // Blocks the calling thread process until a word is readable.
    virtual void get(void* word) = 0;
    virtual bool nb_can_get() const = 0;
    // Leaves `word` untouched and returns false when nothing is readable.
    virtual bool nb_get(void* word) = 0;
    // Notified when words were written.
    virtual const sc_core::sc_event& ok_to_get() const = 0;
};
