/*
 * Slow path of lock(): counts the waiter so that unlock() notifies, and tests again after each
 * wake, since another process may have taken the lock first.
 */
#include "cpp/port_lock.h"

void port_lock::wait_until_free() {
    ++m_waiters;
    while (in_use()) sc_core::wait(m_free);
    --m_waiters;
}
