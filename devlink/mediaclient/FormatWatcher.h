// Follows one disk format on its media connection and turns the device's
// reports into main notifications: 24 with the percentage, then 25 with the
// result value, or 26 for a format that could not run. A connection that
// ends without a result reports 26 with 199.
#pragma once

#include "devlink/media/MediaSocket.h"

#include <atomic>
#include <functional>
#include <thread>

class FormatWatcher {
public:
    using Notify = std::function<void(int code, int value)>;

    FormatWatcher(MediaSocket socket, Notify notify);
    ~FormatWatcher();
    FormatWatcher(const FormatWatcher&) = delete;
    FormatWatcher& operator=(const FormatWatcher&) = delete;

    void Start();
    bool Finished() const { return m_finished; }
    // Stops following (no more reports) and waits.
    void Cancel();

private:
    void Run();

    MediaSocket m_socket;
    Notify m_notify;
    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_finished{false};
    std::thread m_thread;
};
