// Measures what arrives on a live stream over the last second: bit rate
// and frame rate, as the bit-rate overlay shows them.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <string>

class BitrateMeter {
public:
    using Clock = std::chrono::steady_clock;

    void Add(size_t bytes, Clock::time_point when = Clock::now());
    // Over the last second (or since the first frame, when that is shorter).
    int KbitPerSecond(Clock::time_point now = Clock::now());
    int FramesPerSecond(Clock::time_point now = Clock::now());
    // "1234 kbps 25 fps"
    std::string Text(Clock::time_point now = Clock::now());

private:
    void Expire(Clock::time_point now);
    double WindowSeconds(Clock::time_point now) const;

    struct Sample {
        Clock::time_point when;
        size_t bytes;
    };
    std::deque<Sample> m_samples;
    size_t m_bytes = 0;
    Clock::time_point m_first{};
    bool m_started = false;
};
