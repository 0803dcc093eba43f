// The library's sessions by logon ID, and the notifications they raise.
#pragma once

#include "ClientSession.h"
#include "NotifyDispatcher.h"

#include <map>
#include <memory>
#include <mutex>

class SessionTable : public ClientSession::Listener {
public:
    explicit SessionTable(ClientSession::Timing timing = {});
    ~SessionTable() override;
    SessionTable(const SessionTable&) = delete;
    SessionTable& operator=(const SessionTable&) = delete;

    NotifyDispatcher& Dispatcher() { return *m_dispatcher; }
    // Starts a login and returns its logon ID (1 or more; IDs are never
    // reused within a run). The outcome follows as notification code 7.
    int Logon(ClientSession::Target target);
    // 0, or -1 with errno ENOENT for an unknown logon ID.
    int Logoff(int logonId);
    std::shared_ptr<ClientSession> Find(int logonId) const;

    // ClientSession::Listener
    void OnLogonState(int logonId, int state) override;
    void OnConnectionLost(int logonId) override;
    void OnParamChanged(int logonId, const ParamChangeEvent& event) override;

private:
    const ClientSession::Timing m_timing;
    mutable std::mutex m_mutex;
    std::map<int, std::shared_ptr<ClientSession>> m_sessions;
    int m_nextId = 1;
    std::unique_ptr<NotifyDispatcher> m_dispatcher;
};
