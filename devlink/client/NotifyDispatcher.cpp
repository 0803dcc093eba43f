/*
 * Queues notifications from any thread and hands them to the application's callbacks on one thread
 * started in the constructor. Post appends under the mutex and wakes Run, which pops one item at a
 * time, releases the mutex, checks the logon ID with m_isLive and calls Deliver. Deliver reads the
 * current callbacks under the mutex, so SetCallbacks may change them between items. Only parameter
 * changes count toward the queue limit; main messages are always queued.
 */
#include "devlink/client/NotifyDispatcher.h"

#include <cstdio>

NotifyDispatcher::NotifyDispatcher(std::function<bool(int)> isLive) : m_isLive(std::move(isLive))
{
    // The thread starts in the body, after every member it uses has been initialized.
    m_thread = std::thread([this] { Run(); });
}

NotifyDispatcher::~NotifyDispatcher()
{
    {
        std::lock_guard lock(m_mutex);
        // Run returns as soon as it sees m_stop, so items still queued are never delivered.
        m_stop = true;
    }
    m_cv.notify_all();
    m_thread.join();
}

void NotifyDispatcher::SetCallbacks(DevLinkMainNotify main, DevLinkMainNotify second, DevLinkParamNotify param,
                                    void* user)
{
    std::lock_guard lock(m_mutex);
    m_main = main;
    m_second = second;
    m_param = param;
    m_user = user;
}

void NotifyDispatcher::PostMessage(int logonId, int code, int detail, int param)
{
    Item item;
    item.logonId = logonId;
    // Detail goes to the high 16 bits and code to the low ones: code 7 with detail 1 gives
    // 0x00010007.
    item.message = static_cast<unsigned>(detail) << 16 | (static_cast<unsigned>(code) & 0xFFFFu);
    item.param = param;
    Post(std::move(item));
}

void NotifyDispatcher::PostParamChange(int logonId, int channel, int type, std::vector<uint8_t> data)
{
    Item item;
    item.logonId = logonId;
    item.paramChange = true;
    item.param = channel;
    item.type = type;
    item.data = std::move(data);
    // Readers take at least one 32-bit integer from the data.
    if (item.data.size() < sizeof(int32_t))
        item.data.resize(sizeof(int32_t), 0);
    Post(std::move(item));
}

void NotifyDispatcher::Post(Item item)
{
    {
        std::lock_guard lock(m_mutex);
        if (item.paramChange) {
            // With 4096 changes already waiting, a new one is only counted, not queued.
            if (m_pendingChanges >= kMaxPendingChanges) {
                ++m_droppedChanges;
                return;
            }
            ++m_pendingChanges;
        }
        m_queue.push_back(std::move(item));
    }
    m_cv.notify_one();
}

std::size_t NotifyDispatcher::Pending() const
{
    std::lock_guard lock(m_mutex);
    return m_queue.size();
}

std::size_t NotifyDispatcher::DroppedChanges() const
{
    std::lock_guard lock(m_mutex);
    return m_droppedChanges;
}

// Called with the mutex held, once the queue has drained.
void NotifyDispatcher::WarnOfDroppedChanges()
{
    std::fprintf(stderr, "DevLink: %zu parameter-change notifications dropped (more than %zu waiting)\n",
                 m_droppedChanges, kMaxPendingChanges);
    m_droppedChanges = 0;
}

void NotifyDispatcher::Run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_cv.wait(lock, [this] { return m_stop || !m_queue.empty(); });
        if (m_stop)
            return;
        Item item = std::move(m_queue.front());
        m_queue.pop_front();
        if (item.paramChange)
            --m_pendingChanges;
        if (m_queue.empty() && m_droppedChanges > 0)
            WarnOfDroppedChanges();
        // Callbacks run without the mutex, so they may post or set callbacks without deadlocking.
        lock.unlock();
        if (m_isLive(item.logonId))
            Deliver(item);
        lock.lock();
    }
}

void NotifyDispatcher::Deliver(Item& item)
{
    DevLinkMainNotify main, second;
    DevLinkParamNotify param;
    void* user;
    {
        std::lock_guard lock(m_mutex);
        main = m_main;
        second = m_second;
        param = m_param;
        user = m_user;
    }
    // A parameter change goes only to the parameter callback; a main message goes to both main
    // callbacks, main first.
    if (item.paramChange) {
        if (param)
            param(item.logonId, item.param, item.type, item.data.data(), user);
        return;
    }
    if (main)
        main(item.logonId, item.message, item.param, user);
    if (second)
        second(item.logonId, item.message, item.param, user);
}
