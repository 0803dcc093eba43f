#pragma once

#include "LanProbe.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <variant>
#include <vector>

// Hands records to the application's callbacks from threads of the library,
// so the receiving thread never waits on a callback and the socket buffer
// does not overflow when a thousand devices answer at once. Callbacks may run
// concurrently. The registry yields 1 ms per record, so the thread count is
// the hand-over's rate: 32 records a millisecond keep up with a fleet's
// answers as they arrive.
// Search answers queue up to kMaxQueued and are dropped past that; command
// results have a queue of their own and go first, so no flood of answers can
// push out the result a caller is waiting for.
class LanProbeDelivery {
public:
    static constexpr std::size_t kThreads = 32;
    static constexpr std::size_t kMaxQueued = 50000;

    LanProbeDelivery();
    ~LanProbeDelivery();

    void SetCallback(int kind, LanProbeNotify callback);
    // False when the queue is full (the record is dropped).
    bool Deliver(const DeviceSearchInfo& info);
    void Deliver(const OperationResultInfo& result);
    // Waits until everything queued has been handed over.
    void Drain();
    // True on a delivery thread, i.e. inside a callback: the library cannot
    // be shut down from there, since shutting down waits for these threads.
    static bool InCallback();

private:
    using Item = std::variant<DeviceSearchInfo, OperationResultInfo>;
    void Work();
    bool Idle() const { return m_answers.empty() && m_results.empty() && m_busy == 0; }
    Item TakeNext();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<DeviceSearchInfo> m_answers;
    std::deque<OperationResultInfo> m_results;
    std::size_t m_busy = 0;
    bool m_stop = false;
    LanProbeNotify m_callbacks[2] = {nullptr, nullptr};
    std::vector<std::thread> m_threads;
};
