#pragma once

#include "params/PingStats.h"

#include <QDialog>
#include <QProcess>

class QLabel;
class QPlainTextEdit;

// The network test: a window that runs the system's ping with 1460-byte
// packets against one device until the window is closed, showing each line
// as it comes and a running loss and round-trip summary.
class CLS_PingWindow : public QDialog {
    Q_OBJECT
public:
    static constexpr int kPacketBytes = 1460;

    explicit CLS_PingWindow(QWidget* parent);
    ~CLS_PingWindow() override;

    // The arguments ping gets; the address is one argument of its own and
    // never passes through a shell.
    static QStringList Arguments(const QString& ip);
    // Starts ping for a dotted IPv4 address; false, and nothing started, for
    // any other text or when ping cannot be run.
    bool Start(const QString& ip);
    bool IsRunning() const { return m_process.state() != QProcess::NotRunning; }
    qint64 ProcessId() const { return m_process.processId(); }
    const PingStats& Stats() const { return m_stats; }
    QString OutputText() const;
    QString SummaryText() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void ReadOutput();
    void ShowSummary();
    void Stop();

    QProcess m_process;
    QByteArray m_partialLine;
    PingStats m_stats;
    QPlainTextEdit* m_output = nullptr;
    QLabel* m_summary = nullptr;
};
