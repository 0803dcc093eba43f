// Accepts the media connections of simulated devices on their client ports:
// one acceptor thread for all devices, one thread per media connection
// (live streams, uploads and format jobs block on their own pace).
#pragma once

#include "sim/media/MediaDevice.h"

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class MediaServer {
public:
    // Makes the listening socket (e.g. inside the device's network
    // namespace); empty: an ordinary TCP socket.
    using SocketFactory = std::function<int()>;

    MediaServer() = default;
    ~MediaServer();
    MediaServer(const MediaServer&) = delete;
    MediaServer& operator=(const MediaServer&) = delete;

    bool Start();
    // Closes every listener and connection and waits for their threads.
    void Stop();

    // Listens on ip:port for the device (port 0: a free one) and tells the
    // device its port. False (errno set) when it cannot listen.
    bool AddDevice(const std::shared_ptr<MediaDevice>& device, const std::string& ip, int port,
                   SocketFactory createSocket = {});
    // Stops listening for the device, closes its media connections and
    // waits for them to end (all but the caller's own, when a media
    // connection's thread removes its device).
    void RemoveDevice(MediaDevice& device);

private:
    struct Listener {
        std::shared_ptr<MediaDevice> device;
        int fd = -1;
    };
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
        const MediaDevice* device = nullptr;
    };

    void Loop();
    void Accept(const Listener& listener);
    // Joins finished workers, or all of them, or those of one device.
    void Reap(bool all, const MediaDevice* device = nullptr);
    void Wake();

    std::mutex m_mutex;
    std::vector<Listener> m_listeners;
    std::list<Worker> m_workers;
    std::vector<int> m_retired; // listeners to close on the acceptor thread
    int m_wake[2] = {-1, -1};
    std::atomic<bool> m_running{false};
    std::thread m_thread;
};
