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
    if (kind != LANPROBE_NOTIFY_RESULT && kind != LANPROBE_NOTIFY_DEVICE)
        return;
    std::lock_guard lock(m_mutex);
    m_callbacks[kind] = callback;
}

bool LanProbeDelivery::Deliver(const DeviceSearchInfo& info)
{
    return Push(info);
}

bool LanProbeDelivery::Deliver(const OperationResultInfo& result)
{
    return Push(result);
}

bool LanProbeDelivery::Push(Item item)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_queue.size() >= kMaxQueued)
            return false;
        m_queue.push_back(std::move(item));
    }
    m_wake.notify_one();
    return true;
}

void LanProbeDelivery::Drain()
{
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_queue.empty() && m_busy == 0; });
}

void LanProbeDelivery::Work()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
        if (m_stop)
            return;
        Item item = std::move(m_queue.front());
        m_queue.pop_front();
        const bool device = std::holds_alternative<DeviceSearchInfo>(item);
        const LanProbeNotify callback = m_callbacks[device ? LANPROBE_NOTIFY_DEVICE : LANPROBE_NOTIFY_RESULT];
        ++m_busy;
        lock.unlock();
        if (callback)
            std::visit([callback](auto& record) { callback(&record); }, item);
        lock.lock();
        --m_busy;
        if (m_queue.empty() && m_busy == 0)
            m_idle.notify_all();
    }
}
