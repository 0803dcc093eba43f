/*
 * Runs a single-threaded epoll loop with three kinds of work: descriptor handlers, one-shot timers
 * kept in a time-ordered multimap, and tasks queued from other threads. One eventfd wakes the loop
 * to drain queued tasks and another ends it. Each turn waits for events, runs their handlers, then
 * runs whatever timers have come due. The wait is capped at one second.
 */
#include "sim/devsim/SimEventLoop.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>

SimEventLoop::SimEventLoop()
{
    m_epollFd = epoll_create1(EPOLL_CLOEXEC);
    m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_stopFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Both eventfds are found by their descriptor in the event data, as watched descriptors are.
    for (int fd : {m_wakeFd, m_stopFd}) {
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.fd = fd;
        epoll_ctl(m_epollFd, EPOLL_CTL_ADD, fd, &ev);
    }
}

SimEventLoop::~SimEventLoop()
{
    close(m_stopFd);
    close(m_wakeFd);
    close(m_epollFd);
}

bool SimEventLoop::Watch(int fd, FdHandler handler, std::uint32_t events)
{
    epoll_event ev{};
    ev.events = events;
    ev.data.fd = fd;
    // A descriptor already in the handler map is modified rather than added. The handler is stored
    // only once epoll has accepted the descriptor.
    const int op = m_handlers.count(fd) ? EPOLL_CTL_MOD : EPOLL_CTL_ADD;
    if (epoll_ctl(m_epollFd, op, fd, &ev) != 0)
        return false;
    m_handlers[fd] = std::move(handler);
    return true;
}

void SimEventLoop::Unwatch(int fd)
{
    if (m_handlers.erase(fd))
        epoll_ctl(m_epollFd, EPOLL_CTL_DEL, fd, nullptr);
}

SimEventLoop::TimerId SimEventLoop::After(std::chrono::milliseconds delay, Task task)
{
    const TimerId id = m_nextTimer++;
    // Timers with equal due times run in the order they were added, since a multimap inserts at
    // the end of equal keys.
    m_timers.emplace(Clock::now() + delay, std::make_pair(id, std::move(task)));
    return id;
}

void SimEventLoop::Cancel(TimerId id)
{
    // A linear search by id; an id that has already fired or was cancelled is a no-op.
    for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
        if (it->second.first == id) {
            m_timers.erase(it);
            return;
        }
    }
}

void SimEventLoop::Post(Task task)
{
    {
        std::lock_guard lock(m_postMutex);
        m_posted.push_back(std::move(task));
    }
    const std::uint64_t one = 1;
    // Adding to the eventfd counter wakes epoll_wait. Several posts before a drain just add up and
    // cost one wakeup.
    [[maybe_unused]] const ssize_t n = write(m_wakeFd, &one, sizeof one);
}

void SimEventLoop::Stop()
{
    // Posted rather than set directly, so tasks queued before it still run; the loop ends at its
    // next check of the flag.
    Post([this] { m_stopRequested = true; });
}

void SimEventLoop::DrainPosted()
{
    std::uint64_t count = 0;
    // Reading resets the eventfd counter to zero. The tasks are swapped out so none run under the
    // mutex, and tasks posted while they run wait for the next round.
    [[maybe_unused]] const ssize_t n = read(m_wakeFd, &count, sizeof count);
    std::vector<Task> tasks;
    {
        std::lock_guard lock(m_postMutex);
        tasks.swap(m_posted);
    }
    for (Task& task : tasks)
        task();
}

int SimEventLoop::NextTimeoutMs() const
{
    if (m_timers.empty())
        return 1000;
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(m_timers.begin()->first - Clock::now());
    // Example: a timer due in 2.4 ms truncates to 2 and returns 3, so the loop does not wake
    // before it is due and spin. No timers, or a far one, still wakes the loop every second.
    return wait.count() <= 0 ? 0 : static_cast<int>(std::min<long long>(wait.count() + 1, 1000));
}

void SimEventLoop::RunDueTimers()
{
    const auto now = Clock::now();
    while (!m_timers.empty() && m_timers.begin()->first <= now) {
        Task task = std::move(m_timers.begin()->second.second);
        // The task is taken out and erased before it runs, so it may add timers or cancel others
        // without upsetting the iteration.
        m_timers.erase(m_timers.begin());
        task();
    }
}

void SimEventLoop::Run()
{
    epoll_event events[64];
    while (!m_stopRequested) {
        const int n = epoll_wait(m_epollFd, events, 64, NextTimeoutMs());
        // A signal interrupting the wait is not fatal; the loop goes around again.
        if (n < 0 && errno != EINTR)
            break;
        for (int i = 0; i < n; ++i) {
            const int fd = events[i].data.fd;
            if (fd == m_wakeFd) {
                DrainPosted();
                continue;
            }
            if (fd == m_stopFd) {
                m_stopRequested = true;
                continue;
            }
            auto it = m_handlers.find(fd);
            if (it != m_handlers.end()) {
                FdHandler handler = it->second; // the handler may unwatch itself
                handler(events[i].events);
            }
        }
        // Timers run after every wakeup, whether it came from I/O, a post or the timeout.
        RunDueTimers();
    }
}
