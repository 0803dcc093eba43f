#pragma once

#include <functional>

class QWidget;

// Work that can block (a device call) runs on a worker thread while the GUI
// thread goes on handling events; the page shows it is busy meanwhile: the
// control that started the work is disabled and the page shows a busy
// cursor. Returns on the calling (GUI) thread once the work is done, so the
// caller takes the result there. False, and nothing runs, while the page is
// busy already.
bool RunWhileBusy(QWidget* page, QWidget* control, const std::function<void()>& work);
// True while a RunWhileBusy of the page runs.
bool IsBusy(const QWidget* page);
