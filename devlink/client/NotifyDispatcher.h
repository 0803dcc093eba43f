// Delivers the library's notifications to the application's callbacks on
// one library thread of its own, in the order they happened. Never the
// thread that reads a session's socket, so a callback may make synchronous
// calls into the library. A notification of a logon ID that was logged off
// meanwhile is dropped.
//
// A device that floods change reports must not grow the queue without end:
// past kMaxPendingChanges queued parameter changes further ones are dropped
// and counted (one warning on stderr with the count once the queue drains).
// Logon-state, connection-lost and every other main notification are never
// dropped: a page that misses one of those shows a wrong state for good.
#pragma once

#include "DevLinkSDK.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class NotifyDispatcher {
public:
    explicit NotifyDispatcher(std::function<bool(int logonId)> isLive);
    ~NotifyDispatcher();
    NotifyDispatcher(const NotifyDispatcher&) = delete;
    NotifyDispatcher& operator=(const NotifyDispatcher&) = delete;

    void SetCallbacks(DevLinkMainNotify main, DevLinkMainNotify second, DevLinkParamNotify param, void* user);
    void PostMessage(int logonId, int code, int detail, int param = 0);
    void PostParamChange(int logonId, int channel, int type, std::vector<uint8_t> data);
    static constexpr std::size_t kMaxPendingChanges = 4096;
    // Queued, not yet delivered notifications, and the changes dropped since
    // the last warning.
    std::size_t Pending() const;
    std::size_t DroppedChanges() const;
    // True inside a callback (the dispatcher cannot be destroyed from there).
    bool OnOwnThread() const { return std::this_thread::get_id() == m_thread.get_id(); }

private:
    struct Item {
        int logonId = 0;
        bool paramChange = false;
        unsigned message = 0;
        int param = 0; // main: parameter; change: channel
        int type = 0;
        std::vector<uint8_t> data;
    };
    void Post(Item item);
    void Run();
    void Deliver(Item& item);
    void WarnOfDroppedChanges();

    std::function<bool(int)> m_isLive;
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<Item> m_queue;
    std::size_t m_pendingChanges = 0;
    std::size_t m_droppedChanges = 0;
    bool m_stop = false;
    DevLinkMainNotify m_main = nullptr;
    DevLinkMainNotify m_second = nullptr;
    DevLinkParamNotify m_param = nullptr;
    void* m_user = nullptr;
    std::thread m_thread;
};
