// Shared by the library's end-to-end tests: the real libDevLinkSDK.so loaded
// by file name through the program's loader, a notification recorder, and
// simulated devices served on loopback addresses.
#pragma once

#include "sim/session/SessionServer.h"
#include "devices/DevLinkSdk.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace DevLinkLab {

using namespace std::chrono_literals;

struct Notice {
    int logonId;
    int code;
    int detail;
    int param;
};

struct Change {
    int logonId;
    int channel;
    int type;
    int data;
};

// Records every notification the library delivers.
class Recorder {
public:
    static Recorder& Instance()
    {
        static Recorder recorder;
        return recorder;
    }
    static void Main(int logonId, unsigned message, int param, void* user)
    {
        auto* self = static_cast<Recorder*>(user);
        std::lock_guard lock(self->m_mutex);
        self->m_notices.push_back(
            {logonId, static_cast<int>(message & 0xFFFF), static_cast<int>(message >> 16), param});
        self->m_cv.notify_all();
    }
    static void Param(int logonId, int channel, int type, void* data, void* user)
    {
        auto* self = static_cast<Recorder*>(user);
        int value = 0;
        std::memcpy(&value, data, sizeof value);
        std::lock_guard lock(self->m_mutex);
        self->m_changes.push_back({logonId, channel, type, value});
        self->m_cv.notify_all();
    }
    // Details of code `code` for the logon ID so far, in order.
    std::vector<int> Details(int logonId, int code)
    {
        std::lock_guard lock(m_mutex);
        std::vector<int> out;
        for (const Notice& n : m_notices)
            if (n.logonId == logonId && n.code == code)
                out.push_back(n.detail);
        return out;
    }
    // Parameter of the first notification of that code and detail for the
    // logon ID; -1 when none arrived.
    int ParamOf(int logonId, int code, int detail)
    {
        std::lock_guard lock(m_mutex);
        for (const Notice& n : m_notices)
            if (n.logonId == logonId && n.code == code && n.detail == detail)
                return n.param;
        return -1;
    }
    // Waits until code `code` with detail `detail` arrived for the logon ID.
    bool WaitFor(int logonId, int code, int detail, std::chrono::milliseconds limit)
    {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, limit, [&] {
            for (const Notice& n : m_notices)
                if (n.logonId == logonId && n.code == code && n.detail == detail)
                    return true;
            return false;
        });
    }
    // Waits for the next parameter change of the logon ID and takes it.
    std::optional<Change> NextChange(int logonId, std::chrono::milliseconds limit = 2s)
    {
        std::unique_lock lock(m_mutex);
        std::optional<Change> found;
        m_cv.wait_for(lock, limit, [&] {
            for (auto it = m_changes.begin(); it != m_changes.end(); ++it)
                if (it->logonId == logonId) {
                    found = *it;
                    m_changes.erase(it);
                    return true;
                }
            return false;
        });
        return found;
    }
    size_t PendingChanges(int logonId)
    {
        std::lock_guard lock(m_mutex);
        return static_cast<size_t>(
            std::count_if(m_changes.begin(), m_changes.end(), [&](const Change& c) { return c.logonId == logonId; }));
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<Notice> m_notices;
    std::deque<Change> m_changes;
};

// Loads the library once per test program and starts it, unless it runs
// (after a cleanup it starts again, reading QUELLMARK_CONFINE as it is now).
inline void LoadLibrary()
{
    static const bool loaded = LoadDevLinkSDK(QStringLiteral(QM_BIN_DIR)) == 0;
    ASSERT_TRUE(loaded) << "cannot load " << QM_BIN_DIR << "/libDevLinkSDK.so";
    DevLink().Startup();
    DevLink().SetNotifyFunctionEx(&Recorder::Main, nullptr, &Recorder::Param, &Recorder::Instance());
}

inline constexpr const char* kPassword = "1234";

// A server with devices on 127.0.0.x, each on a free port.
class Fleet {
public:
    Fleet()
    {
        SessionServer::Options options;
        options.rebootDelay = 300ms;
        m_server = std::make_unique<SessionServer>(options);
        EXPECT_TRUE(m_server->Start());
    }
    std::shared_ptr<SessionDevice> Add(const char* model = "IPC-208", int sessionLimit = 8)
    {
        SessionIdentity id;
        id.ip = "127.0.0." + std::to_string(2 + m_devices.size() % 250);
        id.servicePort = 0;
        id.mac = "02:00:00:00:00:01";
        auto device =
            std::make_shared<SessionDevice>(id, *SessionProfile::Find(model), "Admin", kPassword, sessionLimit);
        EXPECT_TRUE(m_server->AddDevice(device));
        m_devices.push_back(device);
        return device;
    }
    SessionServer& Server() { return *m_server; }

private:
    std::unique_ptr<SessionServer> m_server;
    std::vector<std::shared_ptr<SessionDevice>> m_devices;
};

inline int Logon(const SessionDevice& device, const char* password = kPassword, const char* user = "Admin")
{
    return DevLink().Logon("", device.Identity().ip.c_str(), user, password, "", device.Identity().servicePort);
}

// Logs in and waits for "logged in"; -1 when that did not come.
inline int LogonAndWait(const SessionDevice& device)
{
    const int id = Logon(device);
    if (id < 0 || !Recorder::Instance().WaitFor(id, DEVLINK_NOTIFY_LOGON_STATE, DEVLINK_LOGON_OK, 5s))
        return -1;
    return id;
}

} // namespace DevLinkLab
