/*
 * Runs one device login on its own thread. Run calls Login, which connects and performs the hello,
 * proof and accept exchange under one deadline; Serve then reads frames, pings on silence and
 * declares loss, after which Relogin tries again. Calls from other threads register a Pending
 * record keyed by sequence number, send under m_writeMutex and sleep on m_cv until the reading
 * thread fills the record, a loss fails it or the deadline passes. Close raises m_closing and
 * writes to the eventfd m_wake, which the waits poll, so they end promptly.
 */
#include "devlink/client/ClientSession.h"

#include "DevLinkSDK.h"
#include "devlink/client/LoginConversation.h"

#include <cerrno>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace SessionProtocol;

namespace {

constexpr int kFailed = DEVLINK_LOGON_FAILED;
constexpr int kTimedOut = DEVLINK_LOGON_TIMEOUT;
constexpr int kOffline = DEVLINK_LOGON_OFFLINE;
constexpr int kClosing = -1; // the session was closed while logging in

// The reason the application is told for a device's refusal of a login step.
int RefusalReason(Status status)
{
    switch (status) {
    case Status::Denied:
        return DEVLINK_REFUSED_CREDENTIALS;
    case Status::Busy:
        return DEVLINK_REFUSED_SESSION_LIMIT;
    case Status::Refused:
        return DEVLINK_REFUSED_NOW;
    default:
        return DEVLINK_REFUSED_OTHER;
    }
}

int MillisecondsUntil(ClientSession::Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - ClientSession::Clock::now());
    // Clamping at zero keeps poll from getting a negative timeout, which would mean waiting
    // without limit; a deadline already passed gives 0, an immediate check.
    return static_cast<int>(std::max<int64_t>(0, left.count()));
}

} // namespace

ClientSession::ClientSession(int logonId, Target target, Listener& listener, Timing timing)
    : m_logonId(logonId), m_target(std::move(target)), m_listener(listener), m_timing(timing),
      m_state(DEVLINK_LOGON_PENDING)
{
    m_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

ClientSession::~ClientSession()
{
    Close();
    WipePassword();
    if (m_wake >= 0)
        close(m_wake);
}

void ClientSession::Start()
{
    m_thread = std::thread([this] { Run(); });
}

void ClientSession::Close()
{
    m_closing = true;
    const uint64_t one = 1;
    // The counter write wakes any poll on m_wake in the session thread; the descriptor is
    // nonblocking, so the write does not block.
    if (m_wake >= 0)
        (void)!write(m_wake, &one, sizeof one);
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}

DeviceDescription ClientSession::Description() const
{
    std::lock_guard lock(m_mutex);
    return m_description;
}

void ClientSession::WipePassword()
{
    SessionAuth::Wipe(m_target.password.data(), m_target.password.size());
    m_target.password.clear();
}

void ClientSession::SetState(int state)
{
    m_state = state;
}

void ClientSession::Run()
{
    int state = m_wake < 0 ? kFailed : Login();
    for (;;) {
        // The closing check comes before any report, which is how Close keeps its promise that no
        // report follows.
        if (m_closing || state == kClosing) {
            CloseSocket();
            FailPending(ENOTCONN);
            break;
        }
        SetState(state);
        // The refusal reason is passed only with a failed login; every other state carries
        // DEVLINK_REFUSED_OTHER.
        m_listener.OnLogonState(m_logonId, state, state == kFailed ? m_refusal : DEVLINK_REFUSED_OTHER);
        if (state != DEVLINK_LOGON_OK) {
            CloseSocket();
            break;
        }
        // Serve returns false only after Close; true means the loss was already reported and a new
        // login is attempted.
        if (!Serve())
            break;
        state = Relogin();
    }
    WipePassword();
}

bool ClientSession::WaitUntil(Clock::time_point when)
{
    pollfd wake{m_wake, POLLIN, 0};
    while (!m_closing && Clock::now() < when) {
        if (poll(&wake, 1, MillisecondsUntil(when)) < 0 && errno != EINTR)
            break;
    }
    return !m_closing;
}

int ClientSession::Relogin()
{
    SetState(DEVLINK_LOGON_PENDING);
    m_listener.OnLogonState(m_logonId, DEVLINK_LOGON_PENDING, DEVLINK_REFUSED_OTHER);
    int state = kOffline;
    // The first attempt starts at once, and each later one starts reloginInterval after the
    // previous one began. With 3 attempts and 2 s, attempts start at about 0, 2 and 4 s when each
    // login takes under 2 s. With zero attempts the result is offline.
    auto next = Clock::now();
    for (int attempt = 0; attempt < m_timing.reloginAttempts; ++attempt) {
        if (!WaitUntil(next))
            return kClosing;
        next = Clock::now() + m_timing.reloginInterval;
        // A new connection: nothing of the old stream carries over, and a
        // restarted device numbers its events afresh.
        m_parser = FrameParser();
        m_lastEventSeq = 0;
        state = Login();
        if (state == DEVLINK_LOGON_OK || state == kClosing)
            return state;
        CloseSocket();
        // The device answered and refused the login: the same password will
        // not do better on the next attempt.
        if (state == kFailed)
            return state;
    }
    return state;
}

int ClientSession::Connect(Clock::time_point deadline)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return kFailed;
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    {
        std::lock_guard lock(m_writeMutex);
        // The descriptor is published under m_writeMutex so that Send, Call and CloseSocket see
        // it. It stays stored when the connect fails and is closed by a later CloseSocket.
        m_fd = fd;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr = m_target.address;
    address.sin_port = htons(static_cast<uint16_t>(m_target.port));
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
        return DEVLINK_LOGON_OK;
    if (errno != EINPROGRESS)
        return kOffline;
    pollfd fds[2] = {{fd, POLLOUT, 0}, {m_wake, POLLIN, 0}};
    while (poll(fds, 2, MillisecondsUntil(deadline)) < 0 && errno == EINTR) {
    }
    if (m_closing)
        return kClosing;
    if (!(fds[0].revents & (POLLOUT | POLLERR | POLLHUP)))
        return kTimedOut;
    int error = 0;
    socklen_t length = sizeof error;
    // Once the socket is writable, SO_ERROR gives the outcome of the nonblocking connect;
    // ETIMEDOUT maps to timed out and other errors to offline.
    getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
    if (error == 0)
        return DEVLINK_LOGON_OK;
    return error == ETIMEDOUT ? kTimedOut : kOffline;
}

bool ClientSession::WaitReadable(Clock::time_point deadline)
{
    pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_wake, POLLIN, 0}};
    while (poll(fds, 2, MillisecondsUntil(deadline)) < 0 && errno == EINTR) {
    }
    return !m_closing && (fds[0].revents & (POLLIN | POLLERR | POLLHUP));
}

bool ClientSession::ReadAvailable()
{
    uint8_t buffer[16384];
    // The read is limited to the parser's free room. With no room, n is 0 and the call reports the
    // connection as ended, just as after an orderly close by the peer.
    const size_t room = std::min(sizeof buffer, m_parser.Room());
    const ssize_t n = room == 0 ? 0 : recv(m_fd, buffer, room, MSG_DONTWAIT);
    if (n < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    if (n == 0)
        return false;
    m_parser.Feed(buffer, static_cast<size_t>(n));
    // Only received bytes refresh the silence clock from which Serve measures keep-alive and loss.
    m_lastHeard = Clock::now();
    return true;
}

std::optional<SessionFrame> ClientSession::Exchange(Msg type, const std::vector<uint8_t>& payload,
                                                    Clock::time_point deadline, int& failState)
{
    uint32_t seq = 0;
    if (!Send(type, payload, &seq, deadline)) {
        failState = m_closing ? kClosing : errno == ETIMEDOUT ? kTimedOut : kOffline;
        return std::nullopt;
    }
    SessionFrame frame;
    for (;;) {
        // Data already buffered is examined before waiting for more; a malformed stream fails the
        // login outright instead of timing out.
        switch (LoginConversation::NextAnswer(m_parser, type, seq, frame)) {
        case FrameParser::Result::Frame:
            return frame;
        case FrameParser::Result::Malformed:
            failState = kFailed;
            return std::nullopt;
        case FrameParser::Result::NeedMore:
            break;
        }
        if (!WaitReadable(deadline)) {
            failState = m_closing ? kClosing : kTimedOut;
            return std::nullopt;
        }
        if (!ReadAvailable()) {
            failState = kOffline;
            return std::nullopt;
        }
    }
}

int ClientSession::Login()
{
    m_refusal = DEVLINK_REFUSED_OTHER;
    // One deadline covers the connect and both exchanges, so with the default 3 s a slow connect
    // leaves less time for the answers.
    const auto deadline = Clock::now() + m_timing.login;
    if (const int connected = Connect(deadline); connected != DEVLINK_LOGON_OK)
        return connected;
    LoginConversation login(m_target.user, m_target.password);
    const int state = Converse(login, deadline);
    // The refusal is taken from the conversation whatever the state; Run passes it on only when
    // the state is failed.
    m_refusal = RefusalReason(login.Refusal());
    return state;
}

int ClientSession::Converse(LoginConversation& login, Clock::time_point deadline)
{
    const auto hello = login.Hello();
    if (!hello)
        return kFailed;
    int fail = kFailed;
    const auto helloFrame = Exchange(Msg::Hello, *hello, deadline, fail);
    if (!helloFrame)
        return fail;
    const auto proof = login.Proof(helloFrame->payload);
    if (!proof)
        return kFailed;
    const auto proofFrame = Exchange(Msg::Proof, *proof, deadline, fail);
    if (!proofFrame)
        return fail;
    const auto device = login.Accept(proofFrame->payload);
    if (!device)
        return kFailed;
    std::lock_guard lock(m_mutex);
    m_description = *device;
    return DEVLINK_LOGON_OK;
}

bool ClientSession::OnFrame(const SessionFrame& frame)
{
    if (frame.kind == Kind::Response) {
        Status status;
        const uint8_t* body = nullptr;
        size_t size = 0;
        if (!DecodeResponse(frame.payload, status, body, size))
            return false;
        std::lock_guard lock(m_mutex);
        const auto it = m_pending.find(frame.seq);
        Pending* pending = it == m_pending.end() ? nullptr : it->second; // none: a keep-alive, or a call that gave up
        // A body that does not fit its type breaks the stream as a bad
        // header does: the call fails and the connection ends.
        const bool fits = ResponseBodyFits(frame.type, status, size) &&
                          (!pending || static_cast<uint16_t>(pending->type) == frame.type);
        // A waiting caller is always woken, either with the body or with EPROTO; the response is
        // still checked when nobody waits.
        if (pending) {
            if (fits) {
                pending->status = status;
                pending->body.assign(body, body + size);
            } else {
                pending->error = EPROTO;
            }
            pending->done = true;
            m_cv.notify_all();
        }
        return fits;
    }
    // Any other event type, or a ParamChanged whose sequence number is not above the last one,
    // ends the connection: after event 5, an event numbered 5 or 3 returns false.
    if (frame.kind != Kind::Event || frame.type != static_cast<uint16_t>(Msg::ParamChanged) ||
        frame.seq <= m_lastEventSeq)
        return false;
    m_lastEventSeq = frame.seq;
    const auto event = ParamChangeEvent::Decode(frame.payload);
    if (!event)
        return false;
    m_listener.OnParamChanged(m_logonId, *event);
    return true;
}

bool ClientSession::Serve()
{
    m_lastHeard = Clock::now();
    auto lastPing = m_lastHeard;
    bool lost = false;
    while (!m_closing && !lost) {
        const auto now = Clock::now();
        if (now - m_lastHeard >= m_timing.deadAfter) {
            lost = true;
            break;
        }
        // A ping goes out once the link has been silent for keepAlive and no ping was sent within
        // keepAlive. With 1 s and 3 s, silence from t=0 brings pings at 1 s and 2 s and loss at 3
        // s unless bytes arrive.
        if (now - m_lastHeard >= m_timing.keepAlive && now - lastPing >= m_timing.keepAlive) {
            lastPing = now;
            if (!Send(Msg::Ping, {}, nullptr, now + m_timing.keepAlive)) {
                lost = true;
                break;
            }
        }
        // The wait ends at whichever comes first, the loss deadline or the next ping time, so
        // neither check runs late.
        const auto wakeAt =
            std::min(m_lastHeard + m_timing.deadAfter, std::max(m_lastHeard, lastPing) + m_timing.keepAlive);
        if (!WaitReadable(wakeAt))
            continue;
        if (!ReadAvailable()) {
            lost = true;
            break;
        }
        SessionFrame frame;
        for (;;) {
            const auto result = m_parser.Next(frame);
            if (result == FrameParser::Result::NeedMore)
                break;
            if (result == FrameParser::Result::Malformed || !OnFrame(frame)) {
                lost = true;
                break;
            }
        }
    }
    // On Close the device gets a brief logout attempt, pending calls fail with ENOTCONN, and
    // nothing is reported.
    if (m_closing) {
        Send(Msg::Logout, {}, nullptr, Clock::now() + std::chrono::milliseconds(100));
        CloseSocket();
        FailPending(ENOTCONN);
        return false;
    }
    // The state turns offline before the socket closes, so a new Call fails at once, while calls
    // already waiting get ECONNRESET.
    SetState(DEVLINK_LOGON_OFFLINE);
    CloseSocket();
    FailPending(ECONNRESET);
    m_listener.OnConnectionLost(m_logonId);
    return true;
}

bool ClientSession::Send(Msg type, const std::vector<uint8_t>& payload, uint32_t* seq, Clock::time_point deadline)
{
    std::lock_guard lock(m_writeMutex);
    if (m_fd < 0) {
        errno = ENOTCONN;
        return false;
    }
    // Sequence numbers are taken under m_writeMutex, so frames leave in the order of their numbers
    // even when several threads send.
    const uint32_t s = ++m_seq;
    if (seq)
        *seq = s;
    return SendLocked(EncodeFrame(Kind::Request, static_cast<uint16_t>(type), s, payload), deadline);
}

bool ClientSession::SendLocked(const std::vector<uint8_t>& bytes, Clock::time_point deadline)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE; MSG_DONTWAIT lets a full socket
        // be waited on against the deadline.
        const ssize_t n = send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd fd{m_fd, POLLOUT, 0};
            if (poll(&fd, 1, MillisecondsUntil(deadline)) > 0)
                continue;
            errno = ETIMEDOUT;
        }
        // A frame cut short leaves the stream unusable: end the connection,
        // which the session's thread then reports.
        const int error = errno;
        // shutdown keeps the descriptor valid for the reading thread, whose next read sees the end
        // and reports the loss.
        shutdown(m_fd, SHUT_RDWR);
        errno = error;
        return false;
    }
    return true;
}

bool ClientSession::Call(Msg type, const std::vector<uint8_t>& payload, Status& status, std::vector<uint8_t>& body)
{
    if (m_state != DEVLINK_LOGON_OK || m_closing) {
        errno = ENOTCONN;
        return false;
    }
    const auto deadline = Clock::now() + m_timing.call;
    Pending pending;
    pending.type = type;
    uint32_t seq = 0;
    {
        std::lock_guard writeLock(m_writeMutex);
        if (m_fd < 0) {
            errno = ENOTCONN;
            return false;
        }
        seq = ++m_seq;
        {
            std::lock_guard lock(m_mutex);
            // The record is registered before the request is sent, so a response that arrives
            // before this thread waits still finds it; the lock order is m_writeMutex, then
            // m_mutex.
            m_pending[seq] = &pending;
        }
        if (!SendLocked(EncodeFrame(Kind::Request, static_cast<uint16_t>(type), seq, payload), deadline)) {
            const int error = errno;
            std::lock_guard lock(m_mutex);
            m_pending.erase(seq);
            errno = error;
            return false;
        }
    }
    std::unique_lock lock(m_mutex);
    // The Pending lives on this stack and is erased under m_mutex before return, so the reading
    // thread never touches it afterwards; a late response then finds nothing.
    m_cv.wait_until(lock, deadline, [&] { return pending.done; });
    m_pending.erase(seq);
    if (!pending.done) {
        errno = ETIMEDOUT;
        return false;
    }
    if (pending.error) {
        errno = pending.error;
        return false;
    }
    status = pending.status;
    body = std::move(pending.body);
    return true;
}

void ClientSession::FailPending(int error)
{
    std::lock_guard lock(m_mutex);
    for (auto& [seq, pending] : m_pending) {
        if (pending->done)
            continue; // answered; its caller has not woken yet
        pending->error = error;
        pending->done = true;
    }
    m_cv.notify_all();
}

void ClientSession::CloseSocket()
{
    std::lock_guard lock(m_writeMutex);
    // Closing under m_writeMutex means no send runs on a descriptor being closed; the -1 then
    // makes Send and Call fail with ENOTCONN.
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
}
