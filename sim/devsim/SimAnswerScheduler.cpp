/*
 * Drops or delays one answer according to the device's faults, using one random engine seeded at
 * construction.
 */
#include "sim/devsim/SimAnswerScheduler.h"

SimAnswerScheduler::SimAnswerScheduler(SimEventLoop& loop) : m_loop(loop), m_random(std::random_device{}())
{
}

void SimAnswerScheduler::Schedule(const SimFaults& faults, std::function<void()> send)
{
    if (faults.answerLoss > 0 && std::uniform_real_distribution<double>(0, 1)(m_random) < faults.answerLoss)
        return;
    int delay = faults.delayMs;
    // Jitter adds 0 to jitterMs inclusive; a total of zero or less sends at once.
    if (faults.jitterMs > 0)
        delay += std::uniform_int_distribution<int>(0, faults.jitterMs)(m_random);
    if (delay <= 0)
        send();
    else
        m_loop.After(std::chrono::milliseconds(delay), std::move(send));
}
