#pragma once

#include "devices/DeviceProtocol.h"

// One device's session through the device door, logged off when it ends.
class DeviceSession {
public:
    // How long a login may take before the device counts as unreachable;
    // the libraries report their own time-outs well before.
    static constexpr int kLogonWaitMs = 30000;

    DeviceSession() = default;
    ~DeviceSession();
    DeviceSession(const DeviceSession&) = delete;
    DeviceSession& operator=(const DeviceSession&) = delete;

    // Logs in and waits for the outcome: Done, LoginRefused (with the
    // device's reason), Unreachable or NotSupported (no such protocol).
    DeviceResult Open(const DeviceTarget& target);
    int Id() const { return m_id; }

private:
    int m_id = -1;
};
