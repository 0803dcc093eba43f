/*
 * Keeps a one-second sliding window of frame sizes and arrival times, together with a running byte
 * total, and turns it into kbit/s and frames/s. Add and both rate getters expire old samples
 * first, so each call sees only the current window.
 */
#include "devlink/mediaclient/BitrateMeter.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr auto kWindow = std::chrono::seconds(1);
}

void BitrateMeter::Add(size_t bytes, Clock::time_point when)
{
    if (!m_started) {
        m_first = when;
        m_started = true;
    }
    m_samples.push_back({when, bytes});
    m_bytes += bytes;
    Expire(when);
}

void BitrateMeter::Expire(Clock::time_point now)
{
    // A sample exactly one second old already counts as expired.
    while (!m_samples.empty() && m_samples.front().when <= now - kWindow) {
        m_bytes -= m_samples.front().bytes;
        m_samples.pop_front();
    }
}

double BitrateMeter::WindowSeconds(Clock::time_point now) const
{
    // A stream younger than the window is measured over its own age, but
    // over at least one frame period's worth of time to avoid huge spikes.
    const double age = std::chrono::duration<double>(now - m_first).count();
    // For example, 50000 bytes 0.4 s after the first frame give 50000·8/1000/0.4 = 1000 kbps, and
    // 10 samples give 25 fps. From one second onward the divisor stays at 1.
    return std::clamp(age, 0.1, 1.0);
}

int BitrateMeter::KbitPerSecond(Clock::time_point now)
{
    Expire(now);
    if (!m_started)
        return 0;
    return static_cast<int>(std::lround(static_cast<double>(m_bytes) * 8.0 / 1000.0 / WindowSeconds(now)));
}

int BitrateMeter::FramesPerSecond(Clock::time_point now)
{
    Expire(now);
    if (!m_started)
        return 0;
    return static_cast<int>(std::lround(static_cast<double>(m_samples.size()) / WindowSeconds(now)));
}

std::string BitrateMeter::Text(Clock::time_point now)
{
    return std::to_string(KbitPerSecond(now)) + " kbps " + std::to_string(FramesPerSecond(now)) + " fps";
}
