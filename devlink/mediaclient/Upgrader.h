// One firmware file on its way to a device: its own thread streams the file
// over a media connection, follows the device's progress reports and hands
// its outcome exactly once to the finish function, with 0 when the device
// took the file and -1 for anything else (refused, damaged, connection lost).
#pragma once

#include "DevLinkSDK.h"
#include "devlink/media/MediaSocket.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class Upgrader : public std::enable_shared_from_this<Upgrader> {
public:
    // file: opened for reading, its size known; socket: the attached media
    // connection.
    using Finish = std::function<void(int logonId, int result)>;
    Upgrader(int logonId, FILE* file, uint64_t size, MediaSocket socket, Finish finish);
    ~Upgrader();
    Upgrader(const Upgrader&) = delete;
    Upgrader& operator=(const Upgrader&) = delete;

    // The upload's thread holds the upgrader until it ends, so that the
    // completion callback may log off or clean up the library.
    void Start();
    // 0 to 100; 100 only once the device took the file.
    int Percent() const { return m_percent; }
    bool Finished() const { return m_finished; }
    // Waits until the completion callback has returned (or the upload was
    // cancelled); false when the time ran out.
    bool WaitFinished(std::chrono::milliseconds limit);
    // Breaks the transfer off (the callback then reports -1) and waits.
    void Cancel();

private:
    void Run();
    bool Transfer();
    bool OnRecord(MediaProtocol::Record type, const std::vector<uint8_t>& payload);

    const int m_logonId;
    FILE* m_file;
    const uint64_t m_size;
    MediaSocket m_socket;
    Finish m_finish;
    std::atomic<int> m_percent{0};
    std::atomic<bool> m_finished{false};
    std::mutex m_finishMutex;
    std::condition_variable m_finishCv;
    bool m_reported = false;  // the callback has returned (under m_finishMutex)
    bool m_cancelled = false; // under m_finishMutex
    bool m_haveResult = false;
    bool m_taken = false;
    std::thread m_thread;
};
