#pragma once

#include <QStatusBar>

class QLabel;

// The main window's status bar: how many devices discovery knows, whether a
// page is busy logging devices in, and the operation log's last line.
class MainStatusBar : public QStatusBar {
    Q_OBJECT
public:
    static constexpr int kLblDevices = 5101;
    static constexpr int kLblBusy = 5102;
    static constexpr int kLblLastResult = 5103;

    explicit MainStatusBar(QWidget* parent);

    void ShowDeviceCount(int count);
    void ShowBusy(bool busy);
    // The line as the log shows it; the whole line is the tooltip when cut.
    void ShowLastResult(const QString& line);
    void ApplyTexts();

private:
    QLabel* m_devices = nullptr;
    QLabel* m_busy = nullptr;
    QLabel* m_lastResult = nullptr;
    int m_deviceCount = 0;
    bool m_isBusy = false;
    QString m_lastLine;
};
