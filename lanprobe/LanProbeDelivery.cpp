/*
 * Hands queued search answers and operation results to the registered callbacks on a fixed pool of
 * worker threads. Deliver queues an item under the mutex and wakes one worker. Each worker takes
 * one item, results first, reads its callback and runs it without the lock. Afterwards it wakes
 * Drain whenever Idle holds. The destructor sets m_stop and joins every worker.
 */
#include "lanprobe/LanProbeDelivery.h"

LanProbeDelivery::LanProbeDelivery()
{
    for (std::size_t i = 0; i < kThreads; ++i)
        m_threads.emplace_back([this] { Work(); });
}

LanProbeDelivery::~LanProbeDelivery()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    for (std::thread& thread : m_threads)
        thread.join();
}

void LanProbeDelivery::SetCallback(int kind, LanProbeNotify callback)
{
    // Any other kind is ignored.
    if (kind != LANPROBE_NOTIFY_RESULT && kind != LANPROBE_NOTIFY_DEVICE)
        return;
    std::lock_guard lock(m_mutex);
    m_callbacks[kind] = callback;
}

namespace {
thread_local bool t_inCallback = false;
}

bool LanProbeDelivery::InCallback()
{
    return t_inCallback;
}

bool LanProbeDelivery::Deliver(const DeviceSearchInfo& info)
{
    {
        std::lock_guard lock(m_mutex);
        // Answers beyond kMaxQueued are dropped and the caller gets false; results have no cap.
        if (m_answers.size() >= kMaxQueued)
            return false;
        m_answers.push_back(info);
    }
    m_wake.notify_one();
    return true;
}

void LanProbeDelivery::Deliver(const OperationResultInfo& result)
{
    {
        std::lock_guard lock(m_mutex);
        m_results.push_back(result);
    }
    m_wake.notify_one();
}

void LanProbeDelivery::Drain()
{
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return Idle(); });
}

// Called with the mutex held and something queued.
LanProbeDelivery::Item LanProbeDelivery::TakeNext()
{
    // Results go before answers, whatever order they arrived in.
    if (!m_results.empty()) {
        Item item = m_results.front();
        m_results.pop_front();
        return item;
    }
    Item item = m_answers.front();
    m_answers.pop_front();
    return item;
}

void LanProbeDelivery::Work()
{
    // Marks every worker thread, so InCallback is true for code running on one.
    t_inCallback = true;
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || !m_answers.empty() || !m_results.empty(); });
        // Stopping returns at once and leaves anything still queued undelivered.
        if (m_stop)
            return;
        Item item = TakeNext();
        const bool device = std::holds_alternative<DeviceSearchInfo>(item);
        const LanProbeNotify callback = m_callbacks[device ? LANPROBE_NOTIFY_DEVICE : LANPROBE_NOTIFY_RESULT];
        ++m_busy;
        // The lock is released during the callback so Deliver and SetCallback can run meanwhile;
        // m_busy counts the callbacks under way.
        lock.unlock();
        if (callback)
            std::visit([callback](auto& record) { callback(&record); }, item);
        lock.lock();
        --m_busy;
        if (Idle())
            m_idle.notify_all();
    }
}
