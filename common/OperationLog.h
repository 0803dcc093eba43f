#pragma once

#include <QString>

#include <cstdint>
#include <cstdio>
#include <mutex>

class LogPane;

enum LogLevel { kLogSucc = 0, kLogFail = 1, kLogMsg = 2 };

// The operation log: one line per entry, to the main window's pane, to stderr
// and, when switched on, to a monthly file in the user's state folder.
class OperationLog {
public:
    enum Flag : std::uint32_t {
        kLevel0 = 1,
        kLevel1 = 2,
        kLevel2 = 4,
        kToPane = 8,
        kToDebugger = 16,
        kToFile = 32,
    };
    static constexpr int kPaneRowCap = 5000;

    static OperationLog& Instance();

    void SetLogPane(LogPane* pane);
    int ModifyLogFlags(std::uint32_t removeMask, std::uint32_t addMask);
    void WriteLogEntry(int level, const QString& name, const QString& message, int code);

    std::uint32_t Flags() const;
    QString FilePath() const { return m_filePath; }

    // The line an entry becomes, without its line end; empty when the level
    // writes nothing.
    static QString FormatLine(int level, const QString& time, const QString& name, const QString& message, int code);
    // The file name for a year and month: "Rivenlook%4d%2d.log".
    static QString FileNameFor(int year, int month);

    // Tests point the log at another folder and start from a clean state.
    void ResetForTest(const QString& folder);

private:
    OperationLog();
    void WriteToFile(const QByteArray& bytes);

    mutable std::mutex m_mutex;
    LogPane* m_pane = nullptr;
    std::FILE* m_file = nullptr;
    QString m_filePath;
    std::uint32_t m_flags = static_cast<std::uint32_t>(-33);
};

void WriteLogEntry(int level, const QString& name, const QString& message, int code);
