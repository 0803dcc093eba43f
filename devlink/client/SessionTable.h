// The library's sessions by logon ID, and the notifications they raise.
#pragma once

#include "devlink/client/ClientSession.h"
#include "devlink/mediaclient/MediaHub.h"
#include "devlink/client/NotifyDispatcher.h"
#include "net/NetConfinement.h"

#include <map>
#include <memory>
#include <mutex>

class SessionTable : public ClientSession::Listener {
public:
    // Sessions and media connections go only where confinement allows.
    explicit SessionTable(NetConfinement confinement, ClientSession::Timing timing = {});
    ~SessionTable() override;
    SessionTable(const SessionTable&) = delete;
    SessionTable& operator=(const SessionTable&) = delete;

    NotifyDispatcher& Dispatcher() { return *m_dispatcher; }
    // Whether a device at this address may be connected to.
    bool Allows(in_addr address) const;
    // Starts a login and returns its logon ID (1 or more; IDs are never
    // reused within a run). The outcome follows as notification code 7.
    int Logon(ClientSession::Target target);
    // 0, or -1 with errno ENOENT for an unknown logon ID.
    int Logoff(int logonId);
    std::shared_ptr<ClientSession> Find(int logonId) const;
    // One request on a logged-in session: 0 (the answer's body in *body
    // when given), or -1 with errno set.
    int Request(int logonId, uint16_t type, const std::vector<uint8_t>& payload, std::vector<uint8_t>* body);
    // Live video, upgrades, disks and digital channels of the sessions.
    MediaHub& Media() { return *m_media; }

    // ClientSession::Listener
    void OnLogonState(int logonId, int state, int reason) override;
    void OnConnectionLost(int logonId) override;
    void OnParamChanged(int logonId, const ParamChangeEvent& event) override;

private:
    const NetConfinement m_confinement;
    const ClientSession::Timing m_timing;
    mutable std::mutex m_mutex;
    std::map<int, std::shared_ptr<ClientSession>> m_sessions;
    std::unique_ptr<NotifyDispatcher> m_dispatcher;
    std::unique_ptr<MediaHub> m_media;
};
