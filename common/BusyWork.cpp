/*
 * Marks the page busy with a dynamic property, disables the starting control and shows a busy
 * cursor around RunWithMessages, then undoes each step; IsBusy reads the same property.
 */
#include "common/BusyWork.h"

#include "common/CommonFun.h"

#include <QPointer>
#include <QVariant>
#include <QWidget>

namespace {

constexpr const char* kBusyProperty = "qmBusy";

} // namespace

bool RunWhileBusy(QWidget* page, QWidget* control, const std::function<void()>& work)
{
    if (IsBusy(page))
        return false;
    page->setProperty(kBusyProperty, true);
    // The control may be destroyed while events are handled during the work, so it is re-enabled
    // only through the QPointer.
    const QPointer<QWidget> guardedControl(control);
    const bool wasEnabled = control->isEnabled();
    control->setEnabled(false);
    page->setCursor(Qt::BusyCursor);
    RunWithMessages(work);
    page->unsetCursor();
    if (guardedControl)
        guardedControl->setEnabled(wasEnabled);
    page->setProperty(kBusyProperty, false);
    return true;
}

bool IsBusy(const QWidget* page)
{
    return page->property(kBusyProperty).toBool();
}
