#pragma once

#include "LanProbe.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <variant>
#include <vector>

// Hands records to the application's callbacks from a few threads of the
// library, so the receiving thread never waits on a callback (the registry
// yields 1 ms per record) and the socket buffer does not overflow when a
// thousand devices answer at once. Callbacks may run concurrently.
class LanProbeDelivery {
public:
    static constexpr std::size_t kThreads = 8;
    static constexpr std::size_t kMaxQueued = 50000;

    LanProbeDelivery();
    ~LanProbeDelivery();

    void SetCallback(int kind, LanProbeNotify callback);
    // False when the queue is full (the record is dropped).
    bool Deliver(const DeviceSearchInfo& info);
    bool Deliver(const OperationResultInfo& result);
    // Waits until everything queued has been handed over.
    void Drain();

private:
    using Item = std::variant<DeviceSearchInfo, OperationResultInfo>;
    bool Push(Item item);
    void Work();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Item> m_queue;
    std::size_t m_busy = 0;
    bool m_stop = false;
    LanProbeNotify m_callbacks[2] = {nullptr, nullptr};
    std::vector<std::thread> m_threads;
};
