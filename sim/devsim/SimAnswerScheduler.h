#pragma once

#include "sim/devsim/SimDeviceTypes.h"
#include "sim/devsim/SimEventLoop.h"

#include <functional>
#include <random>

// Applies a device's injected faults to one answer: drops it with the
// answer-loss probability, or runs it after the delay plus jitter.
class SimAnswerScheduler {
public:
    explicit SimAnswerScheduler(SimEventLoop& loop);
    void Schedule(const SimFaults& faults, std::function<void()> send);

private:
    SimEventLoop& m_loop;
    std::mt19937 m_random;
};
