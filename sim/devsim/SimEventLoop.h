#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

// The simulator's one I/O thread: file descriptors, one-shot timers and
// functions posted from other threads. Everything a simulated device does
// on the network runs here, so device state needs no lock for the loop's
// own work; other threads reach the loop through Post.
class SimEventLoop {
public:
    using Clock = std::chrono::steady_clock;
    using FdHandler = std::function<void(std::uint32_t events)>;
    using Task = std::function<void()>;
    using TimerId = std::uint64_t;

    SimEventLoop();
    ~SimEventLoop();
    SimEventLoop(const SimEventLoop&) = delete;
    SimEventLoop& operator=(const SimEventLoop&) = delete;

    // Watches fd for the epoll events given (EPOLLIN by default).
    bool Watch(int fd, FdHandler handler, std::uint32_t events = 0x001);
    void Unwatch(int fd);

    TimerId After(std::chrono::milliseconds delay, Task task);
    void Cancel(TimerId id);

    // Runs the task on the loop thread; safe from any thread.
    void Post(Task task);

    // Runs until Stop (from any thread, or a signal handler through StopFd).
    void Run();
    void Stop();
    // Writing 8 bytes to this descriptor stops the loop (async-signal-safe).
    int StopFd() const { return m_stopFd; }

private:
    void RunDueTimers();
    int NextTimeoutMs() const;
    void DrainPosted();

    int m_epollFd = -1;
    int m_wakeFd = -1;
    int m_stopFd = -1;
    std::unordered_map<int, FdHandler> m_handlers;
    std::multimap<Clock::time_point, std::pair<TimerId, Task>> m_timers;
    TimerId m_nextTimer = 1;
    std::mutex m_postMutex;
    std::vector<Task> m_posted;
    bool m_stopRequested = false;
};
