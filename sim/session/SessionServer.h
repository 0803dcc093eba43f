// Serves the session protocol for any number of simulated devices, each on
// its own address and service port, from one event-loop thread. Faults can
// be switched on per device: stall (stop answering), refuse logins, go
// offline (nothing listens), and drop (close every connection now).
#pragma once

#include "sim/session/SessionConnection.h"
#include "sim/session/SessionDevice.h"

#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

class SessionServer : public SessionConnection::Host {
public:
    enum class Fault { None, Stall, Refuse, Offline };

    struct Options {
        std::chrono::milliseconds rebootDelay{3000};  // a rebooting device is away this long
        std::chrono::milliseconds loginTimeout{5000}; // a connection must log in within this
        std::chrono::milliseconds idleTimeout{30000}; // a logged-in connection silent this long is closed
        size_t maxOutput = 4 * 1024 * 1024;           // a client that reads nothing is dropped past this
        // When set, a reboot request goes here (the owner takes the device
        // down and adds it again later); else the server plays it itself.
        std::function<void(const SessionDevice&)> onReboot;
    };
    // Makes the device's listening socket (e.g. inside its network
    // namespace); empty: an ordinary TCP socket.
    using SocketFactory = std::function<int()>;

    SessionServer();
    explicit SessionServer(Options options);
    ~SessionServer() override;
    SessionServer(const SessionServer&) = delete;
    SessionServer& operator=(const SessionServer&) = delete;

    // Starts the event loop; false (errno set) when it cannot.
    bool Start();
    // Closes every connection and listener and ends the loop.
    void Stop();

    // Listens on the device's address and service port (port 0: a free one,
    // written back into the device's identity). False (errno set) when the
    // port cannot be bound; the device is not served then.
    bool AddDevice(std::shared_ptr<SessionDevice> device, SocketFactory createSocket = {});
    // Stops serving the device: answers already given still reach their
    // clients, then every connection and the listener close.
    void RemoveDevice(const SessionDevice& device);

    void SetFault(const SessionDevice& device, Fault fault);
    // Closes every connection of the device at once (a pulled cable).
    void DropConnections(const SessionDevice& device);
    // Logged-in sessions of the device now.
    int SessionCount(const SessionDevice& device);

private:
    struct Connection;
    struct DeviceEntry;

    // SessionConnection::Host
    bool RefusingLogins(const SessionDevice& device) override;
    bool ReserveSession(const SessionDevice& device) override;
    void ReleaseSession(const SessionDevice& device) override;
    void Broadcast(const SessionDevice& device, const ParamChangeEvent& event) override;
    void RequestReboot(const SessionDevice& device) override;
    void RequestDrop(const SessionDevice& device) override;

    void Loop();
    // Runs fn on the loop thread and waits for it (at once when called there).
    void RunInLoop(const std::function<void()>& fn);
    void RunQueued();
    DeviceEntry* Find(const SessionDevice& device);
    bool Listen(DeviceEntry& entry);
    void CloseListener(DeviceEntry& entry);
    void Accept(DeviceEntry& entry);
    // Connections of one client address that have not logged in yet.
    static constexpr size_t kMaxPendingPerSource = 8;
    static size_t PendingFrom(const DeviceEntry& entry, in_addr_t source);
    void OnReadable(Connection& connection);
    void Flush(Connection& connection);
    void Linger(Connection& connection);
    void Close(Connection& connection);
    void CloseAll(DeviceEntry& entry);
    void EndAll(DeviceEntry& entry);
    void Arm(int fd, uint32_t events, bool add);
    void SetStalled(DeviceEntry& entry, bool stalled);
    void CheckTimers();

    Options m_options;
    int m_epoll = -1;
    int m_wake = -1;
    std::thread m_thread;
    std::atomic<bool> m_running{false};
    std::thread::id m_loopThread;
    std::mutex m_queueMutex;
    std::vector<std::function<void()>> m_queue;
    std::map<const SessionDevice*, std::unique_ptr<DeviceEntry>> m_devices;
    std::map<int, std::unique_ptr<Connection>> m_connections;
    std::set<Connection*> m_lingering;
    std::vector<std::unique_ptr<Connection>> m_closing; // closed during one loop turn, freed after it
};
