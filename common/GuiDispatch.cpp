/*
 * Post queues work on the target's thread. Send queues it the same way, then blocks the caller on
 * a condition variable until the lambda flags that it has run or the time is up.
 */
#include "common/GuiDispatch.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace GuiDispatch {

void Post(QObject* target, std::function<void()> work)
{
    QMetaObject::invokeMethod(target, std::move(work), Qt::QueuedConnection);
}

bool Send(QObject* target, std::function<void()> work, int timeoutMs)
{
    // Running directly avoids waiting on the very thread that must run the queued work.
    if (QThread::currentThread() == target->thread()) {
        work();
        return true;
    }
    struct Done {
        std::mutex mutex;
        std::condition_variable cond;
        bool ran = false;
    };
    // Shared with the lambda, so work that runs after a timeout still has a live flag to set once
    // Send has returned.
    auto done = std::make_shared<Done>();
    QMetaObject::invokeMethod(
        target,
        [work = std::move(work), done] {
            work();
            std::lock_guard lock(done->mutex);
            done->ran = true;
            done->cond.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(done->mutex);
    return done->cond.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return done->ran; });
}

} // namespace GuiDispatch
