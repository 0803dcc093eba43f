/*
 * Formats operation log entries and routes them. WriteLogEntry filters by level against the flag
 * bits, builds one line with FormatLine and sends it to the pane, the monthly file and stderr as
 * the flags allow, all under one mutex. The file is opened on its first write and then kept open.
 * Its path is fixed when the singleton is built or reset. The free WriteLogEntry forwards to the
 * singleton.
 */
#include "common/OperationLog.h"

#include "common/LogPane.h"

#include <QDateTime>
#include <QDir>

namespace {

QString DefaultFolder()
{
    // An unset or empty XDG_STATE_HOME falls back to ~/.local/state.
    QString folder = qEnvironmentVariable("XDG_STATE_HOME");
    if (folder.isEmpty())
        folder = QDir::homePath() + QStringLiteral("/.local/state");
    return folder + QStringLiteral("/quellmark");
}

QString FilePathIn(const QString& folder)
{
    // Takes today's date at the time of the call. The code here calls it only at construction and
    // in ResetForTest, so a running log keeps the month it started in.
    const QDate today = QDate::currentDate();
    return folder + u'/' + OperationLog::FileNameFor(today.year(), today.month());
}

} // namespace

OperationLog& OperationLog::Instance()
{
    static OperationLog log;
    return log;
}

OperationLog::OperationLog() : m_filePath(FilePathIn(DefaultFolder()))
{
}

QString OperationLog::FileNameFor(int year, int month)
{
    return QString::asprintf("Rivenlook%4d%2d.log", year, month);
}

void OperationLog::SetLogPane(LogPane* pane)
{
    std::lock_guard lock(m_mutex);
    m_pane = pane;
}

int OperationLog::ModifyLogFlags(std::uint32_t removeMask, std::uint32_t addMask)
{
    std::lock_guard lock(m_mutex);
    // Removes first, then adds, so a bit named in both masks ends up set. Always reports 0.
    m_flags = (m_flags & ~removeMask) | addMask;
    return 0;
}

std::uint32_t OperationLog::Flags() const
{
    std::lock_guard lock(m_mutex);
    return m_flags;
}

QString OperationLog::FormatLine(int level, const QString& time, const QString& name, const QString& message, int code)
{
    QString word;
    QString codeText;
    switch (level) {
    case kLogSucc:
        word = QStringLiteral("SUCC");
        break;
    case kLogFail:
        word = QStringLiteral("FAIL");
        // The code is shown as its 32-bit pattern, so -1 gives "0xffffffff". Other levels leave
        // the last column empty.
        codeText = QString::asprintf("0x%08x", static_cast<unsigned>(code));
        break;
    case kLogMsg:
        word = QStringLiteral("MSG");
        break;
    // Level 3 has no enum name and is printed as the digit.
    case 3:
        word = QStringLiteral("3");
        break;
    default:
        return {};
    }
    return QStringLiteral("%1  %2  %3   %4  %5").arg(time, word, name, message, codeText);
}

void OperationLog::WriteLogEntry(int level, const QString& name, const QString& message, int code)
{
    if (level < 0 || level > 3)
        return;
    std::lock_guard lock(m_mutex);
    // Levels 0 to 2 pass only when their own bit (1, 2 or 4) is set. Level 3 is written whatever
    // the flags are.
    if (level < 3 && !(m_flags & (1u << level)))
        return;
    const QString time = QDateTime::currentDateTime().toString(QStringLiteral("yy-MM-dd HH:mm:ss"));
    const QString line = FormatLine(level, time, name, message, code);

    if (m_pane && (m_flags & kToPane)) {
        int rows = m_pane->RowCount();
        // At kPaneRowCap rows the pane is emptied and numbering starts again at 0, so the 5001st
        // entry becomes row 0.
        if (rows >= kPaneRowCap) {
            m_pane->DeleteAllRows();
            rows = 0;
        }
        m_pane->AddRow(rows, QString::number(rows), line);
    }
    // The file and stderr get the same UTF-8 bytes, ending in CR LF.
    const QByteArray bytes = (line + QStringLiteral("\r\n")).toUtf8();
    if (m_flags & kToFile)
        WriteToFile(bytes);
    if (m_flags & kToDebugger) {
        std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
        std::fflush(stderr);
    }
}

void OperationLog::WriteToFile(const QByteArray& bytes)
{
    // Runs with m_mutex held by WriteLogEntry. The folder is created first. A failed open leaves
    // m_file null, so the next entry tries again.
    if (!m_file) {
        QDir().mkpath(QFileInfo(m_filePath).absolutePath());
        m_file = std::fopen(QFile::encodeName(m_filePath).constData(), "ab");
        if (!m_file)
            return;
    }
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), m_file);
    std::fflush(m_file);
}

void OperationLog::ResetForTest(const QString& folder)
{
    std::lock_guard lock(m_mutex);
    if (m_file)
        std::fclose(m_file);
    m_file = nullptr;
    m_pane = nullptr;
    m_filePath = FilePathIn(folder);
    // -33 sets every bit except kToFile (32): all levels, the pane and stderr are on, the file is
    // off, as at construction.
    m_flags = static_cast<std::uint32_t>(-33);
}

void WriteLogEntry(int level, const QString& name, const QString& message, int code)
{
    OperationLog::Instance().WriteLogEntry(level, name, message, code);
}
