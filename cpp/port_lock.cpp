#include "cpp/port_lock.h"

int port_lock::lock() {
    sc_core::sc_process_b* const caller = sc_core::sc_get_current_process_b();
    if (m_owner == caller) return 0;
    while (in_use()) {
        ++m_waiters;
        sc_core::wait(m_free);
        --m_waiters;
    }
    m_owner = caller;
    return 0;
}

int port_lock::unlock() {
    if (m_owner != sc_core::sc_get_current_process_b()) return -1;
    m_owner = nullptr;
    if (m_waiters > 0) m_free.notify();
    return 0;
}
