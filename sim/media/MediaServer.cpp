/*
 * One acceptor thread polls a wake pipe together with the listening socket of every device. For
 * each accepted connection it starts a worker thread that runs the device's Serve until that
 * connection ends. The listeners, the retired descriptors and the workers are shared under
 * m_mutex, and each round the loop works on a copy of the listeners so that it can poll without
 * holding the lock. Wake writes one byte to the pipe so that the poll rebuilds its set at once
 * after AddDevice, RemoveDevice or Stop. Start must come before AddDevice. Stop first joins the
 * acceptor, then ends the connections and joins the workers.
 */
#include "sim/media/MediaServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

MediaServer::~MediaServer()
{
    Stop();
}

bool MediaServer::Start()
{
    if (m_running)
        return true;
    // The pipe is non-blocking so that Loop's drain stops once the pipe is empty, and so that
    // Wake's write fails instead of blocking when the pipe is full.
    if (pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    m_running = true;
    m_thread = std::thread(&MediaServer::Loop, this);
    return true;
}

void MediaServer::Stop()
{
    // The exchange lets only one caller go on to tear down, and it also ends Loop's while
    // condition.
    if (!m_running.exchange(false))
        return;
    Wake();
    // The acceptor is joined before the listeners are taken, so that no new worker can be accepted
    // from them afterwards.
    m_thread.join();
    std::vector<Listener> listeners;
    {
        std::lock_guard lock(m_mutex);
        listeners.swap(m_listeners);
    }
    for (Listener& l : listeners) {
        // DropAll makes the pending Serve calls return, which the join in Reap(true) waits for.
        l.device->DropAll();
        close(l.fd);
    }
    Reap(true);
    for (int fd : m_retired)
        close(fd);
    m_retired.clear();
    // The lock keeps a concurrent Wake from writing to a closed descriptor; with m_wake set to -1,
    // any later Wake does nothing.
    std::lock_guard lock(m_mutex);
    close(m_wake[0]);
    close(m_wake[1]);
    m_wake[0] = m_wake[1] = -1;
}

void MediaServer::Wake()
{
    std::lock_guard lock(m_mutex);
    const char byte = 1;
    // A failed write means the pipe is full, and a pending byte already wakes the poll.
    if (m_wake[1] >= 0)
        (void)!write(m_wake[1], &byte, 1);
}

bool MediaServer::AddDevice(const std::shared_ptr<MediaDevice>& device, const std::string& ip, int port,
                            SocketFactory createSocket)
{
    if (!m_running) {
        errno = ESHUTDOWN;
        return false;
    }
    const int fd = createSocket ? createSocket() : socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    // getsockname reports the port actually bound, which is the kernel's choice when port is 0;
    // SetClientPort passes that port on to the device.
    socklen_t length = sizeof address;
    if (inet_pton(AF_INET, ip.c_str(), &address.sin_addr) != 1 ||
        bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || listen(fd, 16) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // close may change errno, so it is saved and restored for the caller.
        const int error = errno;
        close(fd);
        errno = error;
        return false;
    }
    // Non-blocking, so that Accept's loop ends when accept4 fails once no connections are pending.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    device->SetClientPort(ntohs(address.sin_port));
    {
        std::lock_guard lock(m_mutex);
        m_listeners.push_back({device, fd});
    }
    Wake();
    return true;
}

void MediaServer::RemoveDevice(MediaDevice& device)
{
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_listeners.begin(); it != m_listeners.end();) {
            if (it->device.get() != &device) {
                ++it;
                continue;
            }
            // The descriptor is not closed here because Loop may be polling it; the acceptor
            // closes it at the start of its next round, and Stop closes any that are left.
            m_retired.push_back(it->fd);
            it = m_listeners.erase(it);
        }
    }
    device.DropAll();
    Wake();
    // Reap skips the calling thread, so a worker that removes its own device does not try to join
    // itself.
    Reap(false, &device);
}

void MediaServer::Accept(const Listener& listener)
{
    for (;;) {
        const int fd = accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            return;
        // The worker sets this flag after Serve returns, so that Reap(false) joins only threads
        // that have ended.
        auto done = std::make_shared<std::atomic<bool>>(false);
        std::lock_guard lock(m_mutex);
        m_workers.push_back({std::thread([device = listener.device, fd, done] {
                                 device->Serve(MediaSocket(fd));
                                 *done = true;
                             }),
                             done, listener.device.get()});
    }
}

void MediaServer::Reap(bool all, const MediaDevice* device)
{
    // Workers are moved out under the lock and joined after it is released, so that Accept and
    // Wake are not held up while the joins wait.
    std::list<Worker> finished;
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_workers.begin(); it != m_workers.end();) {
            const auto next = std::next(it);
            // A thread cannot join itself.
            const bool self = it->thread.get_id() == std::this_thread::get_id();
            if (!self && (all || *it->done || (device && it->device == device)))
                finished.splice(finished.end(), m_workers, it);
            it = next;
        }
    }
    for (Worker& w : finished)
        w.thread.join();
}

void MediaServer::Loop()
{
    while (m_running) {
        // Entry 0 is the wake pipe, and listener i sits at entry i + 1, which the accept loop
        // below maps back with i - 1.
        std::vector<pollfd> fds{{m_wake[0], POLLIN, 0}};
        std::vector<Listener> listeners;
        {
            std::lock_guard lock(m_mutex);
            for (int fd : m_retired)
                close(fd);
            m_retired.clear();
            // The copy holds a shared_ptr to each device, so a device removed during the poll
            // stays alive through Accept.
            listeners = m_listeners;
        }
        for (const Listener& l : listeners)
            fds.push_back({l.fd, POLLIN, 0});
        // The one-second timeout lets finished workers be reaped even when nothing arrives; EINTR
        // just starts a new round.
        if (poll(fds.data(), fds.size(), 1000) < 0 && errno != EINTR)
            break;
        char drain[64];
        while (read(m_wake[0], drain, sizeof drain) > 0) {
        }
        for (size_t i = 1; i < fds.size(); ++i)
            if (fds[i].revents & POLLIN)
                Accept(listeners[i - 1]);
        Reap(false);
    }
}
