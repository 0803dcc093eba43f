/*
 * Keeps the times of wrong logins and throttles once kMaxFailures fall inside kWindow.
 */
#include "sim/session/LoginThrottle.h"

void LoginThrottle::NoteFailure()
{
    std::lock_guard lock(m_mutex);
    m_failures.push_back(std::chrono::steady_clock::now());
}

bool LoginThrottle::Throttled() const
{
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(m_mutex);
    // Old failures are pruned when read, oldest first.
    while (!m_failures.empty() && now - m_failures.front() >= kWindow)
        m_failures.pop_front();
    return static_cast<int>(m_failures.size()) >= kMaxFailures;
}
