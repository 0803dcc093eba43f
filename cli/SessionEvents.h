#pragma once

#include "devices/DeviceEvents.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>

// The reports of the device door that quellmark-cli waits for, taken on the
// libraries' threads: each session's logon outcome and its upgrade result.
// The door's sinks and the upgrade callback are plain functions, so there is
// one of these per process.
class SessionEvents {
public:
    static SessionEvents& Instance();

    // The door's notice sink and the upgrade's end report.
    static void DeliverNotice(const DeviceEvents::Notice& notice);
    static void DeliverUpgradeDone(int sessionId, int result);

    // The session's logon notice once it is no longer logging in; nothing
    // when none came within the time.
    std::optional<DeviceEvents::Notice> WaitLogon(int sessionId, int timeoutMs);
    // The upgrade's result (0 taken, negative refused); nothing when none
    // came within the time.
    std::optional<int> WaitUpgrade(int sessionId, int timeoutMs);
    void Forget(int sessionId);

private:
    SessionEvents() = default;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<int, DeviceEvents::Notice> m_logons;
    std::map<int, int> m_upgrades;
};
