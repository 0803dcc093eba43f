#pragma once

#include <functional>

class QObject;

// Hands work from a library thread to the thread that owns a QObject (the
// GUI thread for pages). Library threads never touch widgets themselves.
namespace GuiDispatch {

// Queues the work and returns at once.
void Post(QObject* target, std::function<void()> work);

// Queues the work and waits until it has run, at most timeoutMs; runs it at
// once when called on the target's own thread. True when it ran in time.
// Work that misses the time still runs later.
bool Send(QObject* target, std::function<void()> work, int timeoutMs = 200);

} // namespace GuiDispatch
