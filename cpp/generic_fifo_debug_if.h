#pragma once

// Inspection of a word storage. Not a SystemC interface: it is reached through the storage object itself.
class generic_fifo_debug_if {
public:
    virtual ~generic_fifo_debug_if() = default;
    virtual int used() const = 0;
    virtual int size() const = 0;
    virtual void debug() const = 0;
    // n: 0 is the oldest readable word, -1 the newest.
    virtual bool nb_peek(unsigned int& word, int n) const = 0;
    virtual bool nb_poke(const unsigned int& word, int n) = 0;
};
