// Wrong passwords are throttled as a careful device does: past kMaxFailures
// wrong proofs within kWindow, logins are refused until the oldest failure
// leaves the window. Each login path of a simulated device (its sessions,
// its ONVIF services) keeps one. Safe from any thread.
#pragma once

#include <chrono>
#include <deque>
#include <mutex>

class LoginThrottle {
public:
    static constexpr int kMaxFailures = 5;
    static constexpr std::chrono::seconds kWindow{10};

    void NoteFailure();
    bool Throttled() const;

private:
    mutable std::mutex m_mutex;
    mutable std::deque<std::chrono::steady_clock::time_point> m_failures;
};
