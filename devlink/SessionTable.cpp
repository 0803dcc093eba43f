/*
 * Owns every live ClientSession by logon ID and, as their listener, forwards their reports to the
 * notification dispatcher. A session leaves the table before it is closed, so the dispatcher's
 * liveness check, which is a lookup here, drops its later notifications.
 */
#include "SessionTable.h"

#include <cerrno>

SessionTable::SessionTable(ClientSession::Timing timing)
    : m_timing(timing),
      m_dispatcher(std::make_unique<NotifyDispatcher>([this](int logonId) { return Find(logonId) != nullptr; }))
{
}

SessionTable::~SessionTable()
{
    // Sessions are taken out under the lock and closed outside it. Close waits for each session's
    // thread, while the dispatcher thread may need the lock for its lookups.
    std::map<int, std::shared_ptr<ClientSession>> sessions;
    {
        std::lock_guard lock(m_mutex);
        sessions.swap(m_sessions);
    }
    for (auto& [id, session] : sessions)
        session->Close();
    sessions.clear();
    // The dispatcher goes last because session threads post to it until Close has joined them.
    m_dispatcher.reset();
}

int SessionTable::Logon(ClientSession::Target target)
{
    std::shared_ptr<ClientSession> session;
    int logonId = 0;
    {
        std::lock_guard lock(m_mutex);
        logonId = m_nextId++;
        // The session is in the table before Start, so its first notifications pass the
        // dispatcher's liveness check.
        session = std::make_shared<ClientSession>(logonId, std::move(target), *this, m_timing);
        m_sessions[logonId] = session;
    }
    // "Logging in" comes first, before the session's thread can report more.
    m_dispatcher->PostMessage(logonId, DEVLINK_NOTIFY_LOGON_STATE, DEVLINK_LOGON_PENDING);
    session->Start();
    return logonId;
}

int SessionTable::Logoff(int logonId)
{
    std::shared_ptr<ClientSession> session;
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_sessions.find(logonId);
        if (it == m_sessions.end()) {
            errno = ENOENT;
            return -1;
        }
        session = std::move(it->second);
        m_sessions.erase(it);
    }
    // Close joins the session's thread, so it runs after the lock is released.
    session->Close();
    return 0;
}

std::shared_ptr<ClientSession> SessionTable::Find(int logonId) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_sessions.find(logonId);
    return it == m_sessions.end() ? nullptr : it->second;
}

void SessionTable::OnLogonState(int logonId, int state)
{
    m_dispatcher->PostMessage(logonId, DEVLINK_NOTIFY_LOGON_STATE, state);
}

void SessionTable::OnConnectionLost(int logonId)
{
    m_dispatcher->PostMessage(logonId, DEVLINK_NOTIFY_CONNECTION_LOST, DEVLINK_LOGON_OFFLINE);
}

void SessionTable::OnParamChanged(int logonId, const ParamChangeEvent& event)
{
    m_dispatcher->PostParamChange(logonId, event.channel, event.type, event.data);
}
