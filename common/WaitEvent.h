#pragma once

#include <condition_variable>
#include <mutex>

// An auto-reset event: Set() from any thread wakes one test or wait, which
// resets it.
class WaitEvent {
public:
    void Set();
    void Reset();
    // Tests the event without waiting; a signalled event is reset by the test.
    bool TryTake();
    // Waits up to the given time for the event without resetting it.
    bool WaitSignalled(int milliseconds);

private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_signalled = false;
};
