#include "devlink/client/SessionTable.h"

#include "devlink/client/LibrarySupport.h"

#include <arpa/inet.h>

#include <atomic>
#include <cerrno>

namespace {
// Longer than an upload waits for the device's verdict after the last byte.
constexpr std::chrono::milliseconds kUpgradeOutcomeLimit{65000};
// Logon IDs count on across cleanups and restarts of the library, so that
// a late report of an ended session never names a new one.
std::atomic<int> g_nextLogonId{1};
} // namespace

SessionTable::SessionTable(NetConfinement confinement, ClientSession::Timing timing)
    : m_confinement(std::move(confinement)), m_timing(timing),
      m_dispatcher(std::make_unique<NotifyDispatcher>([this](int logonId) { return Find(logonId) != nullptr; }))
{
    MediaHub::Core core;
    core.request = [this](int logonId, uint16_t type, const std::vector<uint8_t>& payload, std::vector<uint8_t>& body) {
        return Request(logonId, type, payload, &body);
    };
    core.address = [this](int logonId, in_addr& address) {
        const auto session = Find(logonId);
        if (session)
            address = session->Address();
        return session != nullptr;
    };
    core.notify = [this](int logonId, int code, int detail, int param) {
        m_dispatcher->PostMessage(logonId, code, detail, param);
    };
    m_media = std::make_unique<MediaHub>(std::move(core), m_confinement);
}

bool SessionTable::Allows(in_addr address) const
{
    return m_confinement.AllowsDestination(ntohl(address.s_addr));
}

SessionTable::~SessionTable()
{
    m_media.reset(); // media jobs end before their sessions
    std::map<int, std::shared_ptr<ClientSession>> sessions;
    {
        std::lock_guard lock(m_mutex);
        sessions.swap(m_sessions);
    }
    for (auto& [id, session] : sessions)
        session->Close();
    sessions.clear();
    m_dispatcher.reset();
}

int SessionTable::Logon(ClientSession::Target target)
{
    std::shared_ptr<ClientSession> session;
    int logonId = 0;
    {
        std::lock_guard lock(m_mutex);
        logonId = g_nextLogonId++;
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
    m_media->EndLogon(logonId);
    session->Close();
    return 0;
}

std::shared_ptr<ClientSession> SessionTable::Find(int logonId) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_sessions.find(logonId);
    return it == m_sessions.end() ? nullptr : it->second;
}

int SessionTable::Request(int logonId, uint16_t type, const std::vector<uint8_t>& payload, std::vector<uint8_t>* body)
{
    const auto session = Find(logonId);
    if (!session)
        return Fail(ENOENT);
    SessionProtocol::Status status;
    std::vector<uint8_t> answer;
    if (!session->Call(static_cast<SessionProtocol::Msg>(type), payload, status, answer))
        return -1;
    if (status != SessionProtocol::Status::Ok)
        return Fail(ErrorOf(status));
    if (body)
        *body = std::move(answer);
    return 0;
}

void SessionTable::OnLogonState(int logonId, int state, int reason)
{
    m_dispatcher->PostMessage(logonId, DEVLINK_NOTIFY_LOGON_STATE, state, reason);
}

void SessionTable::OnConnectionLost(int logonId)
{
    // A device drops its connections when it restarts after taking a firmware
    // file. Its completion travels on the upload's own connection and may be
    // read after the session noticed the drop: the loss is queued only once
    // the completion callback has returned, so that a finished file never
    // reads as a failure.
    m_media->AwaitUpgrade(logonId, kUpgradeOutcomeLimit);
    m_dispatcher->PostMessage(logonId, DEVLINK_NOTIFY_CONNECTION_LOST, DEVLINK_LOGON_OFFLINE);
}

void SessionTable::OnParamChanged(int logonId, const ParamChangeEvent& event)
{
    m_dispatcher->PostParamChange(logonId, event.channel, event.type, event.data);
}
