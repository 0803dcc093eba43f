/*
 * Runs the system ping against one IPv4 address in a dialog that deletes itself when closed, and
 * streams ping's merged output into a read-only text view. ReadOutput gathers the process's bytes
 * into whole lines, adds each line to the view and to m_stats, then calls ShowSummary to rebuild
 * the counts and times label from those stats. Start must succeed before any output arrives. Stop
 * is called from both closeEvent and the destructor, and it disconnects the output before it ends
 * the process.
 */
#include "params/CLS_PingWindow.h"

#include "common/LanguageManager.h"
#include "discovery/DeviceAddressing.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace {

constexpr int kTextTitle = 130;
constexpr int kTextOutput = 41106;
constexpr int kTextCounts = 41107;
constexpr int kTextTimes = 41108;
constexpr int kTextCannotStart = 41109;
// Stop waits this long after terminate and again after kill, so closing can block for up to 4000
// ms in all.
constexpr int kStopWaitMs = 2000;
// Enough for an evening of pings; the oldest lines go first.
constexpr int kMaxOutputLines = 5000;

// The text looked up by GetText is used as the printf-style format, so the order and types of the
// values must match the placeholders in that text.
QString Formatted(unsigned number, auto... values)
{
    return QString::asprintf(GetText(number).toUtf8().constData(), values...);
}

} // namespace

CLS_PingWindow::CLS_PingWindow(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("pingWindow"));
    // Because the dialog deletes itself once closed, closeEvent stops ping first.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(GetText(kTextTitle));
    auto* layout = new QVBoxLayout(this);
    m_output = new QPlainTextEdit(this);
    m_output->setObjectName(QStringLiteral("pingOutput"));
    m_output->setReadOnly(true);
    m_output->setMaximumBlockCount(kMaxOutputLines);
    m_output->setAccessibleName(GetText(kTextOutput));
    m_output->setFont(QFont(QStringLiteral("monospace")));
    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("pingSummary"));
    layout->addWidget(m_output, 1);
    layout->addWidget(m_summary);
    resize(640, 360);
    // Merged channels let ping's error messages appear in the same view, in the order ping wrote
    // them.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    connect(&m_process, &QProcess::readyRead, this, &CLS_PingWindow::ReadOutput);
    // Shows zero counts before any output arrives.
    ShowSummary();
}

CLS_PingWindow::~CLS_PingWindow()
{
    Stop();
}

QStringList CLS_PingWindow::Arguments(const QString& ip)
{
    return {QStringLiteral("-s"), QString::number(kPacketBytes), ip};
}

bool CLS_PingWindow::Start(const QString& ip)
{
    // A running ping is never replaced, so a second Start returns false.
    if (!DeviceAddressing::IsDottedIpv4(ip) || IsRunning())
        return false;
    // Searches PATH; an empty result means nothing is started.
    const QString program = QStandardPaths::findExecutable(QStringLiteral("ping"));
    if (program.isEmpty()) {
        m_output->appendPlainText(GetText(kTextCannotStart));
        return false;
    }
    setWindowTitle(GetText(kTextTitle) + QStringLiteral(" - ") + ip);
    m_process.start(program, Arguments(ip), QIODevice::ReadOnly);
    if (!m_process.waitForStarted()) {
        m_output->appendPlainText(GetText(kTextCannotStart));
        return false;
    }
    return true;
}

void CLS_PingWindow::ReadOutput()
{
    // Output can arrive split in the middle of a line, so bytes wait in m_partialLine until a
    // newline comes. With "64 bytes\n64 by", the first line is shown and "64 by" waits for the
    // next read.
    m_partialLine += m_process.readAll();
    qsizetype end = 0;
    while ((end = m_partialLine.indexOf('\n')) >= 0) {
        // trimmed also drops a trailing carriage return, so CRLF output gives the same lines.
        // Blank lines are neither shown nor counted.
        const QString line = QString::fromLocal8Bit(m_partialLine.left(end)).trimmed();
        m_partialLine.remove(0, end + 1);
        if (line.isEmpty())
            continue;
        m_output->appendPlainText(line);
        m_stats.AddLine(line);
    }
    ShowSummary();
}

void CLS_PingWindow::ShowSummary()
{
    QString text = Formatted(kTextCounts, m_stats.Sent(), m_stats.Received(), m_stats.LossPercent());
    if (m_stats.HasTimes()) {
        const QString times = QStringLiteral("%1/%2/%3")
                                  .arg(m_stats.MinMs(), 0, 'f', 3)
                                  .arg(m_stats.AverageMs(), 0, 'f', 3)
                                  .arg(m_stats.MaxMs(), 0, 'f', 3);
        // The times go in as UTF-8 bytes because Formatted passes printf-style varargs; the
        // temporary lives until the end of this statement.
        text += QStringLiteral("    ") + Formatted(kTextTimes, times.toUtf8().constData());
    }
    m_summary->setText(text);
}

QString CLS_PingWindow::OutputText() const
{
    return m_output->toPlainText();
}

QString CLS_PingWindow::SummaryText() const
{
    return m_summary->text();
}

void CLS_PingWindow::Stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // Disconnecting first stops ReadOutput from running on output that arrives while the process
    // is being ended.
    m_process.disconnect(this);
    m_process.terminate();
    if (!m_process.waitForFinished(kStopWaitMs)) {
        m_process.kill();
        m_process.waitForFinished(kStopWaitMs);
    }
}

void CLS_PingWindow::closeEvent(QCloseEvent* event)
{
    Stop();
    QDialog::closeEvent(event);
}
