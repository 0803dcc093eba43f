// The discovery library's hand-over to the application: a flood of search
// answers cannot push out a command result, and the callback threads know
// they are callback threads.
#include "lanprobe/LanProbeDelivery.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// g_mutex, g_cv and g_released form a gate. Every answer callback waits on it until the test opens
// it, so the callback threads stay busy and later answers can only queue.
std::mutex g_mutex;
std::condition_variable g_cv;
bool g_released = false;
std::atomic<int> g_answers{0};
std::atomic<int> g_results{0};
std::atomic<bool> g_resultSawCallbackThread{false};

void HoldThenCount(void*)
{
    std::unique_lock lock(g_mutex);
    g_cv.wait(lock, [] { return g_released; });
    ++g_answers;
}

void CountResult(void*)
{
    // Recorded here and checked after Drain: the result callback must run on a delivery thread.
    g_resultSawCallbackThread = LanProbeDelivery::InCallback();
    ++g_results;
}

} // namespace

TEST(LanProbeDelivery, ACommandResultSurvivesAFloodOfAnswers)
{
    LanProbeDelivery delivery;
    delivery.SetCallback(LANPROBE_NOTIFY_DEVICE, &HoldThenCount);
    delivery.SetCallback(LANPROBE_NOTIFY_RESULT, &CountResult);

    const DeviceSearchInfo answer{};
    std::size_t accepted = 0;
    // Offers 100 more answers than the threads and the queue can take together. Up to kThreads
    // answers are held in blocked callbacks and kMaxQueued wait in the queue, so the rest must be
    // refused.
    for (std::size_t i = 0; i < LanProbeDelivery::kMaxQueued + LanProbeDelivery::kThreads + 100; ++i)
        accepted += delivery.Deliver(answer) ? 1 : 0;
    EXPECT_LE(accepted, LanProbeDelivery::kMaxQueued + LanProbeDelivery::kThreads);
    EXPECT_FALSE(delivery.Deliver(answer)) << "the answer queue is full";

    // Sent while the answer queue is full; the test expects it to reach its callback anyway.
    delivery.Deliver(OperationResultInfo{});
    {
        std::lock_guard lock(g_mutex);
        g_released = true;
    }
    g_cv.notify_all();
    // Drain runs after the gate opens, so every held and queued answer has finished before the
    // counts are read.
    delivery.Drain();
    EXPECT_EQ(g_results, 1);
    EXPECT_TRUE(g_resultSawCallbackThread);
    EXPECT_EQ(static_cast<std::size_t>(g_answers), accepted);
    EXPECT_FALSE(LanProbeDelivery::InCallback()) << "the test's own thread is no callback thread";
}
