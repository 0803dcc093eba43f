/*
 * Serves every simulated device's listener and connections from one epoll thread. Other threads
 * reach the server's state only through RunInLoop, which queues a closure, wakes the loop through
 * an eventfd and blocks until the loop has run it. The Host callbacks do not go through it and
 * read and write the device entries directly. Each loop turn dispatches socket events, flushes
 * output that was queued on other connections, checks timers, and then frees the connections
 * closed during the turn. A connection leaves its device's set once its last answer is sent and
 * our side is shut, waits in the lingering set, and ends in m_closing.
 */
#include "sim/session/SessionServer.h"

#include <arpa/inet.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <future>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <set>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

using Clock = std::chrono::steady_clock;

namespace {
// The epoll_wait timeout, so CheckTimers runs at least this often with no traffic, and a deadline
// can fire up to this late.
constexpr int kTickMs = 200; // timers are coarse: login, idle and reboot deadlines
// How long a half-closed connection waits for the client's end before it is closed anyway.
constexpr auto kLinger = std::chrono::seconds(2);
} // namespace

// Per-device state, owned by m_devices and keyed by the device's address; sessions counts the
// sessions reserved through ReserveSession.
struct SessionServer::DeviceEntry {
    std::shared_ptr<SessionDevice> device;
    SocketFactory createSocket;
    int listenFd = -1;
    Fault fault = Fault::None;
    int sessions = 0;
    bool rebootRequested = false;
    bool dropRequested = false;
    // Left at the clock's epoch, so "now >= awayUntil" holds until a reboot sets it.
    Clock::time_point awayUntil{}; // rebooting until then
    std::set<Connection*> connections;
};

// Owned by m_connections under its fd; entry is null and logic empty once the connection lingers.
struct SessionServer::Connection {
    int fd = -1;
    DeviceEntry* entry = nullptr;
    std::shared_ptr<SessionDevice> device; // outlives the logic below
    std::unique_ptr<SessionConnection> logic;
    Clock::time_point accepted;
    Clock::time_point lastHeard;
    bool wantWrite = false;
    bool closeWhenSent = false; // the device ends it (reboot)
    bool lingering = false;     // our side is shut; waiting for the client's end
    Clock::time_point lingerUntil;
    in_addr_t source = 0; // the client's address
};

// Connections in a device's set always still have their logic, because Linger removes a connection
// from the set before it resets logic.
size_t SessionServer::PendingFrom(const DeviceEntry& entry, in_addr_t source)
{
    return static_cast<size_t>(std::count_if(entry.connections.begin(), entry.connections.end(), [&](Connection* c) {
        return c->source == source && c->logic->GetState() != SessionConnection::State::Ready;
    }));
}

SessionServer::SessionServer() : SessionServer(Options{})
{
}

SessionServer::SessionServer(Options options) : m_options(options)
{
}

SessionServer::~SessionServer()
{
    Stop();
}

bool SessionServer::Start()
{
    // A second Start does nothing and reports success.
    if (m_running)
        return true;
    m_epoll = epoll_create1(EPOLL_CLOEXEC);
    m_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_epoll < 0 || m_wake < 0)
        return false;
    // The wake descriptor is registered before the thread starts, so a RunInLoop from then on
    // reaches the loop.
    Arm(m_wake, EPOLLIN, true);
    m_running = true;
    m_thread = std::thread([this] { Loop(); });
    m_loopThread = m_thread.get_id();
    return true;
}

void SessionServer::Stop()
{
    if (!m_running)
        return;
    // Runs on the loop thread; clearing m_running there ends the loop after the current turn,
    // which the join below waits for.
    RunInLoop([this] {
        for (auto& [key, entry] : m_devices) {
            CloseAll(*entry);
            CloseListener(*entry);
        }
        m_devices.clear();
        // Lingering connections belong to no device, so the device loop above does not reach them.
        for (Connection* c : std::vector<Connection*>(m_lingering.begin(), m_lingering.end()))
            Close(*c);
        m_running = false;
    });
    m_thread.join();
    // Connections closed in the last turn, after the loop's own clear, are freed here.
    m_closing.clear();
    close(m_wake);
    close(m_epoll);
    m_wake = m_epoll = -1;
}

void SessionServer::RunInLoop(const std::function<void()>& fn)
{
    // Before Start, or on the loop thread itself, fn runs at once in the caller's thread; queuing
    // it from the loop thread would deadlock on the wait below.
    if (!m_running || std::this_thread::get_id() == m_loopThread) {
        fn();
        return;
    }
    // The caller blocks until fn has run, so closures that capture the caller's locals by
    // reference stay valid.
    auto done = std::make_shared<std::promise<void>>();
    auto future = done->get_future();
    {
        std::lock_guard lock(m_queueMutex);
        m_queue.push_back([fn, done] {
            fn();
            done->set_value();
        });
    }
    // An eventfd adds each write to its counter, so several wakes before the loop reads coalesce
    // into one readiness, and RunQueued drains all of them.
    const uint64_t one = 1;
    (void)!write(m_wake, &one, sizeof one);
    future.wait();
}

void SessionServer::RunQueued()
{
    // Reading resets the counter to zero, so the descriptor stops reporting readiness until the
    // next write.
    uint64_t count = 0;
    (void)!read(m_wake, &count, sizeof count);
    std::vector<std::function<void()>> queue;
    {
        std::lock_guard lock(m_queueMutex);
        // The queue is swapped out under the lock and run outside it, so a closure that calls
        // RunInLoop does not block on m_queueMutex.
        queue.swap(m_queue);
    }
    for (auto& fn : queue)
        fn();
}

// The fd is stored in the event data so Loop can look connections up by it; events 0 leaves the fd
// registered but reporting nothing, which is how a stall is made.
void SessionServer::Arm(int fd, uint32_t events, bool add)
{
    epoll_event ev{};
    ev.events = events;
    ev.data.fd = fd;
    epoll_ctl(m_epoll, add ? EPOLL_CTL_ADD : EPOLL_CTL_MOD, fd, &ev);
}

bool SessionServer::AddDevice(std::shared_ptr<SessionDevice> device, SocketFactory createSocket)
{
    auto entry = std::make_unique<DeviceEntry>();
    entry->device = std::move(device);
    entry->createSocket = std::move(createSocket);
    bool ok = false;
    int error = 0;
    RunInLoop([&] {
        ok = Listen(*entry);
        // errno belongs to the thread, so it is taken on the loop thread right after Listen and
        // set again in the caller's thread.
        error = errno;
        if (ok)
            m_devices[entry->device.get()] = std::move(entry);
    });
    errno = error;
    return ok;
}

void SessionServer::RemoveDevice(const SessionDevice& device)
{
    RunInLoop([&] {
        if (DeviceEntry* entry = Find(device)) {
            // EndAll detaches every connection that gets to linger, so erasing the entry leaves no
            // connection pointing at it.
            EndAll(*entry);
            CloseListener(*entry);
            m_devices.erase(&device);
        }
    });
}

// Ends every connection of the device the way a shutting device does: what
// was answered still reaches the client, then the connection closes.
void SessionServer::EndAll(DeviceEntry& entry)
{
    // A copy, because Flush and Close remove connections from the set while this runs.
    for (Connection* c : std::vector<Connection*>(entry.connections.begin(), entry.connections.end())) {
        c->closeWhenSent = true;
        Flush(*c);
        // Flush clears entry once it reaches Linger; a non-null entry means output was left over
        // or Flush already closed it, and Close ignores a connection whose fd is no longer in
        // m_connections.
        if (c->entry)
            Close(*c); // output still waiting: no time to wait for it
    }
}

SessionServer::DeviceEntry* SessionServer::Find(const SessionDevice& device)
{
    const auto it = m_devices.find(&device);
    return it == m_devices.end() ? nullptr : it->second.get();
}

bool SessionServer::Listen(DeviceEntry& entry)
{
    const SessionIdentity& id = entry.device->Identity();
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(id.servicePort));
    // inet_pton does not set errno when the text is not a dotted IPv4 address, so EINVAL is set
    // here.
    if (inet_pton(AF_INET, id.ip.c_str(), &address.sin_addr) != 1) {
        errno = EINVAL;
        return false;
    }
    const int fd = entry.createSocket ? entry.createSocket() : socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // A socket from the factory may be blocking; Accept relies on a non-blocking listener to leave
    // its loop.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    const int on = 1;
    // SO_REUSEADDR lets the port be bound again after a reboot or an offline spell while old
    // connections are still in TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 256) != 0) {
        // close may overwrite errno, so the bind or listen error is saved and restored for the
        // caller.
        const int error = errno;
        close(fd);
        errno = error;
        return false;
    }
    socklen_t length = sizeof address;
    // Reads the port actually bound, so port 0 becomes the free port the kernel picked.
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    entry.device->SetServicePort(ntohs(address.sin_port));
    entry.listenFd = fd;
    // A stalled device still listens, but with no events armed: clients connect into the backlog
    // and are never accepted.
    Arm(fd, entry.fault == Fault::Stall ? 0u : static_cast<uint32_t>(EPOLLIN), true);
    return true;
}

void SessionServer::CloseListener(DeviceEntry& entry)
{
    if (entry.listenFd < 0)
        return;
    epoll_ctl(m_epoll, EPOLL_CTL_DEL, entry.listenFd, nullptr);
    close(entry.listenFd);
    entry.listenFd = -1;
}

void SessionServer::Accept(DeviceEntry& entry)
{
    // Accepts until accept4 fails, usually with EAGAIN once the backlog is empty.
    for (;;) {
        sockaddr_in peer{};
        socklen_t peerSize = sizeof peer;
        const int fd =
            accept4(entry.listenFd, reinterpret_cast<sockaddr*>(&peer), &peerSize, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;
        // Connections still logging in are bounded too, so that a flood
        // cannot take every descriptor, and per source, so that one host's
        // idle connections cannot lock everybody else out.
        if (entry.connections.size() >= static_cast<size_t>(entry.device->SessionLimit()) * 4 + 8 ||
            PendingFrom(entry, peer.sin_addr.s_addr) >= kMaxPendingPerSource) {
            close(fd);
            // A refused client is closed at once and the loop continues, so the rest of the
            // backlog is still drained.
            continue;
        }
        const int on = 1;
        // TCP_NODELAY sends small answers at once instead of holding them back under Nagle's
        // algorithm.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        auto connection = std::make_unique<Connection>();
        connection->fd = fd;
        connection->entry = &entry;
        connection->device = entry.device;
        connection->logic = std::make_unique<SessionConnection>(*entry.device, *this);
        // accepted starts the login deadline and lastHeard the idle deadline, both checked in
        // CheckTimers.
        connection->accepted = connection->lastHeard = Clock::now();
        connection->source = peer.sin_addr.s_addr;
        entry.connections.insert(connection.get());
        m_connections[fd] = std::move(connection);
        Arm(fd, EPOLLIN, true);
    }
}

void SessionServer::OnReadable(Connection& c)
{
    uint8_t buffer[16384];
    if (c.lingering) {
        ssize_t n;
        // A lingering connection's input is read and thrown away; end of stream or a hard error
        // closes it, and EAGAIN leaves it waiting.
        while ((n = recv(c.fd, buffer, sizeof buffer, 0)) > 0) {
        }
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            Close(c);
        return;
    }
    for (;;) {
        const size_t room = std::min(sizeof buffer, c.logic->ReadRoom());
        // When the logic has no room, n is set to 0 and the connection is closed as though the
        // client had ended it.
        const ssize_t n = room == 0 ? 0 : recv(c.fd, buffer, room, 0);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        // Reached on EOF, on a hard error (also after EPOLLHUP or EPOLLERR) and when the logic
        // rejects the bytes.
        if (n <= 0 || !c.logic->OnBytes(buffer, static_cast<size_t>(n))) {
            Close(c);
            return;
        }
        c.lastHeard = Clock::now();
        // Stops reading after the logic starts closing, so no request after that point is taken
        // in.
        if (c.logic->Closing())
            break;
    }
    // Answers produced by this read go out in the same turn.
    Flush(c);
}

void SessionServer::Flush(Connection& c)
{
    std::vector<uint8_t>& out = c.logic->Output();
    size_t sent = 0;
    while (sent < out.size()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error instead of a SIGPIPE.
        const ssize_t n = send(c.fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        if (n <= 0) {
            Close(c);
            return;
        }
        sent += static_cast<size_t>(n);
    }
    out.erase(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(sent));
    // With the default maxOutput, a client that has left more than 4 MiB unread is dropped.
    if (out.size() > m_options.maxOutput) {
        Close(c);
        return;
    }
    if (out.empty() && (c.logic->Closing() || c.closeWhenSent)) {
        Linger(c);
        return;
    }
    const bool wantWrite = !out.empty();
    // EPOLLOUT is armed only while output waits, and never while stalled, where every event stays
    // off.
    if (wantWrite != c.wantWrite && c.entry->fault != Fault::Stall) {
        c.wantWrite = wantWrite;
        Arm(c.fd, EPOLLIN | (wantWrite ? EPOLLOUT : 0u), false);
    }
}

// Ends our side after everything was sent and lets the client close first:
// closing with unread input would reset the connection and could destroy the
// last answer in the client's receive queue.
void SessionServer::Linger(Connection& c)
{
    if (c.lingering)
        return;
    c.lingering = true;
    c.lingerUntil = Clock::now() + kLinger;
    // SHUT_WR sends our end of stream while the socket can still read the client's remaining
    // input.
    shutdown(c.fd, SHUT_WR);
    c.wantWrite = false;
    Arm(c.fd, EPOLLIN, false);
    // From now on the connection belongs to no device: the device may go.
    c.entry->connections.erase(&c);
    // Resetting logic ends the session logic now instead of after the linger delay.
    c.logic.reset();
    c.entry = nullptr;
    m_lingering.insert(&c);
}

void SessionServer::Close(Connection& c)
{
    const auto it = m_connections.find(c.fd);
    // Ignores a connection that was already closed, and one whose fd number now belongs to a newer
    // connection.
    if (it == m_connections.end() || it->second.get() != &c)
        return;
    epoll_ctl(m_epoll, EPOLL_CTL_DEL, c.fd, nullptr);
    close(c.fd);
    if (c.entry)
        c.entry->connections.erase(&c);
    m_lingering.erase(&c);
    // Kept alive until the end of the turn, because callers further up the stack may still hold a
    // reference to it.
    m_closing.push_back(std::move(it->second));
    m_connections.erase(it);
}

void SessionServer::CloseAll(DeviceEntry& entry)
{
    // A copy, because Close erases from entry.connections.
    const std::vector<Connection*> all(entry.connections.begin(), entry.connections.end());
    for (Connection* c : all)
        Close(*c);
}

void SessionServer::SetStalled(DeviceEntry& entry, bool stalled)
{
    if (entry.listenFd >= 0)
        Arm(entry.listenFd, stalled ? 0u : static_cast<uint32_t>(EPOLLIN), false);
    for (Connection* c : entry.connections) {
        c->wantWrite = !stalled && !c->logic->Output().empty();
        // Resetting lastHeard keeps the idle timeout from firing at once when the stall ends.
        c->lastHeard = Clock::now();
        Arm(c->fd, stalled ? 0u : EPOLLIN | (c->wantWrite ? EPOLLOUT : 0u), false);
    }
}

void SessionServer::SetFault(const SessionDevice& device, Fault fault)
{
    RunInLoop([&] {
        DeviceEntry* entry = Find(device);
        if (!entry || entry->fault == fault)
            return;
        const Fault before = entry->fault;
        entry->fault = fault;
        // The old stall is undone first, so a change from Stall to Offline or Refuse restores
        // events before the new fault applies.
        if (before == Fault::Stall)
            SetStalled(*entry, false);
        if (fault == Fault::Stall)
            SetStalled(*entry, true);
        if (fault == Fault::Offline) {
            CloseAll(*entry);
            CloseListener(*entry);
        } else if (entry->listenFd < 0 && Clock::now() >= entry->awayUntil && !Listen(*entry)) {
            std::perror("devsim: listen again");
        }
    });
}

void SessionServer::DropConnections(const SessionDevice& device)
{
    RunInLoop([&] {
        if (DeviceEntry* entry = Find(device))
            CloseAll(*entry);
    });
}

int SessionServer::SessionCount(const SessionDevice& device)
{
    int count = 0;
    // Goes through the loop because sessions is changed only on the loop thread.
    RunInLoop([&] {
        if (DeviceEntry* entry = Find(device))
            count = entry->sessions;
    });
    return count;
}

bool SessionServer::RefusingLogins(const SessionDevice& device)
{
    DeviceEntry* entry = Find(device);
    // A device the server does not know counts as refusing.
    return !entry || entry->fault == Fault::Refuse;
}

bool SessionServer::ReserveSession(const SessionDevice& device)
{
    DeviceEntry* entry = Find(device);
    // With the default limit of 8, a ninth login is refused until a session is released.
    if (!entry || entry->sessions >= device.SessionLimit())
        return false;
    ++entry->sessions;
    return true;
}

void SessionServer::ReleaseSession(const SessionDevice& device)
{
    if (DeviceEntry* entry = Find(device))
        --entry->sessions;
}

void SessionServer::Broadcast(const SessionDevice& device, const ParamChangeEvent& event)
{
    DeviceEntry* entry = Find(device);
    if (!entry)
        return;
    // Queued only: each connection's output is sent when its turn ends.
    for (Connection* c : entry->connections)
        if (!c->lingering)
            c->logic->QueueEvent(event);
}

void SessionServer::RequestReboot(const SessionDevice& device)
{
    // Only marks the entry; CheckTimers acts on it at the end of the turn, after the answer that
    // asked for it has been flushed.
    if (DeviceEntry* entry = Find(device))
        entry->rebootRequested = true;
}

void SessionServer::RequestDrop(const SessionDevice& device)
{
    if (DeviceEntry* entry = Find(device))
        entry->dropRequested = true;
}

void SessionServer::CheckTimers()
{
    const auto now = Clock::now();
    // A copy, because Close erases from m_lingering.
    for (Connection* c : std::vector<Connection*>(m_lingering.begin(), m_lingering.end()))
        if (now > c->lingerUntil)
            Close(*c);
    for (auto& [key, entry] : m_devices) {
        if (entry->dropRequested) {
            entry->dropRequested = false;
            // Offline keeps the listener from being reopened below and in later turns.
            entry->fault = Fault::Offline;
            CloseAll(*entry);
            CloseListener(*entry);
        }
        if (entry->rebootRequested) {
            entry->rebootRequested = false;
            if (m_options.onReboot) {
                m_options.onReboot(*entry->device); // the owner takes the device down and up again
                // The owner handles the reboot; this device's connections are left to the owner,
                // and its timeouts are not checked in this turn.
                continue;
            }
            EndAll(*entry);
            CloseListener(*entry);
            // The listener stays closed until rebootDelay has passed; the check below reopens it
            // then.
            entry->awayUntil = now + m_options.rebootDelay;
        }
        if (entry->listenFd < 0 && entry->fault != Fault::Offline && now >= entry->awayUntil && !Listen(*entry))
            entry->awayUntil = now + std::chrono::seconds(1); // try again shortly
        if (entry->fault == Fault::Stall)
            continue;
        for (Connection* c : std::vector<Connection*>(entry->connections.begin(), entry->connections.end())) {
            const bool ready = c->logic->GetState() == SessionConnection::State::Ready;
            // A connection that has not logged in is measured from its accept, and a logged-in one
            // from the last bytes it sent.
            if ((!ready && now - c->accepted > m_options.loginTimeout) ||
                (ready && now - c->lastHeard > m_options.idleTimeout))
                Close(*c);
        }
    }
}

void SessionServer::Loop()
{
    epoll_event events[64];
    while (m_running) {
        // At most 64 events per wait; any further ones are reported by the next call.
        const int n = epoll_wait(m_epoll, events, 64, kTickMs);
        for (int i = 0; i < n; ++i) {
            const int fd = events[i].data.fd;
            if (fd == m_wake) {
                RunQueued();
                continue;
            }
            if (const auto it = m_connections.find(fd); it != m_connections.end()) {
                Connection& c = *it->second;
                // OnReadable also flushes, so a connection that reports both input and output
                // readiness is only sent to after its input is read.
                if (events[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR))
                    OnReadable(c);
                else if (events[i].events & EPOLLOUT)
                    Flush(c);
                continue;
            }
            // The fd is neither the wake descriptor nor a connection, so it can only be a device's
            // listener.
            for (auto& [key, entry] : m_devices)
                if (entry->listenFd == fd)
                    Accept(*entry);
        }
        // Events that a turn queued on other connections go out now.
        std::vector<Connection*> pending;
        // The pointers are gathered first, because Flush can close a connection and erase it from
        // m_connections.
        for (auto& [fd, c] : m_connections)
            if (c->entry && !c->logic->Output().empty() && c->entry->fault != Fault::Stall)
                pending.push_back(c.get());
        for (Connection* c : pending)
            if (c->entry)
                Flush(*c);
        CheckTimers();
        // Connections closed during this turn are freed only here, after every use of them in the
        // turn.
        m_closing.clear();
    }
}
