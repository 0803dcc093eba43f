/*
 * Runs either the test hook or WaitWithMessages; the hook is copied under the mutex and called
 * after the lock is released.
 */
#include "devices/SettlePause.h"

#include "common/CommonFun.h"

#include <mutex>

namespace {

std::mutex g_pauseMutex;
std::function<void(int)> g_pauseForTest;

} // namespace

void SettlePause(int milliseconds)
{
    std::function<void(int)> pause;
    {
        std::lock_guard lock(g_pauseMutex);
        pause = g_pauseForTest;
    }
    if (pause)
        pause(milliseconds);
    else
        WaitWithMessages(nullptr, milliseconds);
}

void SetSettlePauseForTest(std::function<void(int)> pause)
{
    std::lock_guard lock(g_pauseMutex);
    g_pauseForTest = std::move(pause);
}
