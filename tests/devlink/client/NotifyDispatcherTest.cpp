// The notification queue under a flood of change reports: bounded, and the
// notifications a page cannot do without still arrive.
#include "devlink/client/NotifyDispatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace {

// Shared between the test thread and the dispatcher's delivery thread. The counters are atomic
// because the test reads them while deliveries write them; released, guarded by mutex, gates
// OnChange.
struct Receiver {
    std::mutex mutex;
    std::condition_variable cv;
    bool released = false;
    std::atomic<int> changes{0};
    std::atomic<int> logonStates{0};
    std::atomic<int> connectionsLost{0};
};

// Blocks every delivery until released is set; after that no delivery waits.
void OnChange(int, int, int, void*, void* user)
{
    auto* receiver = static_cast<Receiver*>(user);
    std::unique_lock lock(receiver->mutex);
    // The first delivery holds the dispatcher up, as a slow application would.
    receiver->cv.wait(lock, [receiver] { return receiver->released; });
    ++receiver->changes;
}

void OnMessage(int, unsigned message, int, void* user)
{
    auto* receiver = static_cast<Receiver*>(user);
    // The notice code is in the low 16 bits of message, and the other bits are ignored here.
    const int code = static_cast<int>(message & 0xFFFFu);
    if (code == DEVLINK_NOTIFY_LOGON_STATE)
        ++receiver->logonStates;
    else if (code == DEVLINK_NOTIFY_CONNECTION_LOST)
        ++receiver->connectionsLost;
}

// Polls every 2 ms and gives up after 10 s.
bool WaitFor(const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

} // namespace

TEST(NotifyDispatcher, AFloodOfChangesIsBoundedWhileStateNoticesStillArrive)
{
    Receiver receiver;
    NotifyDispatcher dispatcher([](int) { return true; });
    dispatcher.SetCallbacks(OnMessage, nullptr, OnChange, &receiver);

    dispatcher.PostParamChange(1, 0, 7, {});
    // An empty queue means the first change has been taken off it and OnChange now holds the
    // delivery thread, so everything posted next stays queued.
    ASSERT_TRUE(WaitFor([&] { return dispatcher.Pending() == 0; })); // the first one is being delivered
    constexpr int kFlood = 100000;
    dispatcher.PostMessage(1, DEVLINK_NOTIFY_LOGON_STATE, DEVLINK_LOGON_OK);
    for (int i = 0; i < kFlood; ++i)
        dispatcher.PostParamChange(1, 0, 7, {});
    dispatcher.PostMessage(1, DEVLINK_NOTIFY_CONNECTION_LOST, DEVLINK_LOGON_OFFLINE);
    dispatcher.PostMessage(1, DEVLINK_NOTIFY_LOGON_STATE, DEVLINK_LOGON_NONE);

    // Change reports stop being queued at the cap, while all three notices are kept: with a cap of
    // N, N + 3 items wait and 100000 - N changes are dropped.
    EXPECT_EQ(dispatcher.Pending(), NotifyDispatcher::kMaxPendingChanges + 3);
    EXPECT_EQ(dispatcher.DroppedChanges(), kFlood - NotifyDispatcher::kMaxPendingChanges);

    {
        std::lock_guard lock(receiver.mutex);
        receiver.released = true;
    }
    receiver.cv.notify_all();
    // The last notice is delivered after it leaves the queue: wait for it.
    ASSERT_TRUE(WaitFor([&] { return receiver.logonStates == 2; }));
    EXPECT_EQ(receiver.connectionsLost, 1);
    // The N changes that were queued plus the first one that was held at the gate.
    EXPECT_EQ(receiver.changes, static_cast<int>(NotifyDispatcher::kMaxPendingChanges) + 1);
    EXPECT_EQ(dispatcher.DroppedChanges(), 0u) << "the count is reported once the queue drains";
}
