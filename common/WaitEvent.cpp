/*
 * Builds the event from one flag guarded by a mutex, with a condition variable for waiters.
 */
#include "common/WaitEvent.h"

#include <chrono>

void WaitEvent::Set()
{
    {
        std::lock_guard lock(m_mutex);
        m_signalled = true;
    }
    // Notifies after the lock is released, so woken waiters do not block on it straight away.
    m_cond.notify_all();
}

void WaitEvent::Reset()
{
    std::lock_guard lock(m_mutex);
    m_signalled = false;
}

bool WaitEvent::TryTake()
{
    std::lock_guard lock(m_mutex);
    const bool was = m_signalled;
    m_signalled = false;
    return was;
}

bool WaitEvent::WaitSignalled(int milliseconds)
{
    std::unique_lock lock(m_mutex);
    // The predicate covers spurious wakes and a flag set before the wait began. Returns true only
    // when the flag is set as the wait ends.
    return m_cond.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return m_signalled; });
}
