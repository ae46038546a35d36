#pragma once

#include <systemc>

// The kernel's mutex, except that an unlock wakes (notifies) only when some process waits for the lock. The
// kernel notifies at once on every unlock, which wakes nobody when nobody waits, so the order in which
// processes get the lock and the delta cycles they spend are the same. Taken on every module API call: the
// uncontended paths are inline.
class port_lock final : public sc_core::sc_mutex {
public:
    int lock() override {
        sc_core::sc_process_b* const caller = sc_core::sc_get_current_process_b();
        if (m_owner == caller) return 0;
        if (in_use()) wait_until_free();
        m_owner = caller;
        return 0;
    }

    int unlock() override {
        if (m_owner != sc_core::sc_get_current_process_b()) return -1;
        m_owner = nullptr;
        if (m_waiters > 0) m_free.notify();
        return 0;
    }

private:
    void wait_until_free();

    unsigned m_waiters = 0;
};
