/*
 * Collects the logon and upgrade reports that arrive on library threads into two maps keyed by
 * session id, guarded by one mutex, and wakes all waiters on one condition variable after each
 * store. The static Deliver functions write through the single process-wide instance; WaitLogon
 * and WaitUpgrade block until their session has an entry or the time runs out. Forget drops both
 * of a session's entries, so a later wait does not return an earlier report.
 */
#include "cli/SessionEvents.h"

#include <chrono>

SessionEvents& SessionEvents::Instance()
{
    static SessionEvents events;
    return events;
}

void SessionEvents::DeliverNotice(const DeviceEvents::Notice& notice)
{
    // Notices other than logon state are dropped, and so are logging-in ones, so a waiter only
    // wakes on an outcome.
    if (notice.code != DeviceEvents::kNoticeLogonState || notice.detail == DeviceEvents::kLoggingIn)
        return;
    SessionEvents& events = Instance();
    {
        std::lock_guard lock(events.m_mutex);
        // A later notice for the same session overwrites the earlier one.
        events.m_logons[notice.sessionId] = notice;
    }
    events.m_changed.notify_all();
}

void SessionEvents::DeliverUpgradeDone(int sessionId, int result)
{
    // Other values report progress; only the end counts here.
    if (result > 0)
        return;
    SessionEvents& events = Instance();
    {
        std::lock_guard lock(events.m_mutex);
        events.m_upgrades[sessionId] = result;
    }
    events.m_changed.notify_all();
}

std::optional<DeviceEvents::Notice> SessionEvents::WaitLogon(int sessionId, int timeoutMs)
{
    std::unique_lock lock(m_mutex);
    // The predicate is checked before any waiting, so a report that was stored before the call is
    // returned at once.
    if (!m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_logons.count(sessionId) != 0; }))
        return std::nullopt;
    return m_logons[sessionId];
}

std::optional<int> SessionEvents::WaitUpgrade(int sessionId, int timeoutMs)
{
    std::unique_lock lock(m_mutex);
    if (!m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                            [&] { return m_upgrades.count(sessionId) != 0; }))
        return std::nullopt;
    return m_upgrades[sessionId];
}

void SessionEvents::Forget(int sessionId)
{
    std::lock_guard lock(m_mutex);
    m_logons.erase(sessionId);
    m_upgrades.erase(sessionId);
}
