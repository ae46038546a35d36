#pragma once

#include <systemc>

// The kernel's mutex, except that an unlock wakes (notifies) only when some process waits for the lock. The
// kernel notifies at once on every unlock, which wakes nobody when nobody waits, so the order in which
// processes get the lock and the delta cycles they spend are the same.
class port_lock : public sc_core::sc_mutex {
public:
    int lock() override;
    int unlock() override;

private:
    unsigned m_waiters = 0;
};
