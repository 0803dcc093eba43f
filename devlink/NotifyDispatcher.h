// Delivers the library's notifications to the application's callbacks on
// one library thread of its own, in the order they happened. Never the
// thread that reads a session's socket, so a callback may make synchronous
// calls into the library. A notification of a logon ID that was logged off
// meanwhile is dropped; an upgrade completion is not (it is promised once per
// started file).
#pragma once

#include "DevLinkSDK.h"

#include <condition_variable>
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
    // The completion of a firmware file, in line with the other notifications
    // of the login, so that a drop the file caused is reported after it.
    void PostUpgradeDone(int logonId, DevLinkUpgradeNotify done, int result);
    // True inside a callback (the dispatcher cannot be destroyed from there).
    bool OnOwnThread() const { return std::this_thread::get_id() == m_thread.get_id(); }

private:
    struct Item {
        int logonId = 0;
        bool paramChange = false;
        DevLinkUpgradeNotify upgradeDone = nullptr;
        unsigned message = 0;
        int param = 0; // main: parameter; change: channel
        int type = 0;
        std::vector<uint8_t> data;
    };
    void Post(Item item);
    void Run();
    void Deliver(Item& item);

    std::function<bool(int)> m_isLive;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<Item> m_queue;
    bool m_stop = false;
    DevLinkMainNotify m_main = nullptr;
    DevLinkMainNotify m_second = nullptr;
    DevLinkParamNotify m_param = nullptr;
    void* m_user = nullptr;
    std::thread m_thread;
};
