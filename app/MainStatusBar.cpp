/*
 * Shows three labels in the status bar and remembers the last device count, busy state and log
 * line. ApplyTexts can then redraw all three in a new language by replaying the setters with those
 * remembered values.
 */
#include "app/MainStatusBar.h"

#include "common/CommonUiFun.h"
#include "common/LanguageManager.h"

#include <QLabel>

namespace {

constexpr unsigned kTxtDevicesFound = 48010;
constexpr unsigned kTxtReady = 48011;
constexpr unsigned kTxtBusy = 48012;
constexpr unsigned kTxtLastResult = 48013;

} // namespace

MainStatusBar::MainStatusBar(QWidget* parent) : QStatusBar(parent)
{
    m_devices = NewControl<QLabel>(this, kLblDevices);
    m_busy = NewControl<QLabel>(this, kLblBusy);
    m_lastResult = NewControl<QLabel>(this, kLblLastResult);
    // A long log line is cut, never widens the window.
    m_lastResult->setMinimumWidth(0);
    // An ignored horizontal size policy lets the layout shrink the label below the width of its
    // text.
    m_lastResult->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    addWidget(m_devices);
    addWidget(m_busy);
    // Stretch 1 gives this label whatever width the other two leave.
    addWidget(m_lastResult, 1);
    setSizeGripEnabled(false); // the window's edges resize it
    ApplyTexts();
}

void MainStatusBar::ShowDeviceCount(int count)
{
    m_deviceCount = count;
    m_devices->setText(GetText(kTxtDevicesFound).arg(count));
}

void MainStatusBar::ShowBusy(bool busy)
{
    m_isBusy = busy;
    m_busy->setText(GetText(busy ? kTxtBusy : kTxtReady));
}

void MainStatusBar::ShowLastResult(const QString& line)
{
    m_lastLine = line;
    // An empty line blanks both the label and the tooltip instead of showing the prefix alone.
    m_lastResult->setText(line.isEmpty() ? QString() : GetText(kTxtLastResult) + line);
    m_lastResult->setToolTip(line);
}

void MainStatusBar::ApplyTexts()
{
    ShowDeviceCount(m_deviceCount);
    ShowBusy(m_isBusy);
    ShowLastResult(m_lastLine);
}
