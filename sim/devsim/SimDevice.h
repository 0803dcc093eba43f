#pragma once

#include "sim/devsim/SimDeviceTypes.h"

#include <json-c/json.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>

// One simulated device: identity, network configuration, credentials, a
// persistent settings store and its reboot (silence) state. Thread-safe:
// the loop thread and session threads of attached services may read and
// change it; every change of persisted state is written to the state file.
class SimDevice {
public:
    using Clock = std::chrono::steady_clock;

    SimDevice(SimIdentity identity, SimNetConfig net, SimSecrets secrets, SimFaults faults, SimPlacement placement,
              std::filesystem::path stateFile);
    ~SimDevice();
    SimDevice(const SimDevice&) = delete;
    SimDevice& operator=(const SimDevice&) = delete;

    const SimIdentity& Identity() const { return m_identity; }
    const SimPlacement& Placement() const { return m_placement; }
    const SimFaults& Faults() const { return m_faults; }
    void SetFaults(const SimFaults& faults) { m_faults = faults; }

    SimNetConfig Net() const;
    void SetNet(const SimNetConfig& net);
    SimSecrets Secrets() const;
    void SetPassword(const std::string& password);
    // Firmware versions now: the identity's until an upgrade changes them.
    std::string KernelVersion() const;
    std::string OcxVersion() const;
    void SetVersions(const std::string& kernel, const std::string& ocx);

    // Seconds since the last (re)boot.
    std::int64_t RuntimeSeconds() const;
    bool IsSilent() const;
    // The device stops answering for the given time and its runtime restarts.
    void BeginReboot(std::chrono::milliseconds silence);
    void EndReboot();
    // An accepted change that restarts the device's network (reboot, port
    // or address change, a firmware upgrade that restarts) silences it at
    // once, from any thread, before the loop carries the change out: until
    // the reboot's own silence begins, or Resume once the network is up
    // under its new address.
    void Hush();
    void Resume();

    // Persistent key/value settings for the services attached to the device
    // (parameters a session reads and writes). Values are JSON texts.
    std::string Setting(const std::string& key) const;
    void SetSetting(const std::string& key, const std::string& jsonText);

    // Reads the state file over the fleet file's values; false when none.
    bool LoadState();
    bool SaveState() const;

    // A socket in the device's network namespace, bound to its interface in
    // the lab; -1 on failure. Loopback mode gives an ordinary socket.
    int CreateSocket(int type, int protocol = 0) const;
    // A TCP socket of the device listening on its address and this port;
    // -1 with errno on failure.
    int ListenTcp(int port) const;

private:
    bool SaveStateLocked() const;

    const SimIdentity m_identity;
    const SimPlacement m_placement;
    SimFaults m_faults;
    const std::filesystem::path m_stateFile;

    mutable std::mutex m_mutex;
    SimNetConfig m_net;
    SimSecrets m_secrets;
    std::string m_kernelVersion;
    std::string m_ocxVersion;
    json_object* m_settings = nullptr;
    std::int64_t m_bootWallTime = 0;
    Clock::time_point m_silentUntil{};
    bool m_hushed = false;
};
