#pragma once

#include "devices/DeviceSettings.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <mutex>
#include <vector>

// One device's result line: what happened in the window's words, and the
// command's data, as text or as one JSON object.
struct DeviceReport {
    QString device; // the DEVICE as written
    DeviceOutcome outcome = DeviceOutcome::Done;
    QString message;     // the window's words, with the reason
    QString text;        // the data as text ("key=value ...")
    QStringList details; // more text lines under the result line
    QJsonObject data;
};

// The window's words for an outcome; reason, when given, follows a colon.
QString OutcomeWords(DeviceOutcome outcome, const QString& reason = {});
// The reason of a refused login (the logon notice's param).
QString LoginRefusalWords(int param);
// A stable word for scripts ("done", "refused", "login_refused", ...).
QString OutcomeKey(DeviceOutcome outcome);

// Writes result lines as they come, from any thread; a line is never cut by
// another. Text: DEVICE, TAB, message, and TAB and the data when there is
// any; then the details, each on a line of its own after two blanks. JSON: one object a line with "device", "result",
// "message" and the data's members.
class ReportWriter {
public:
    ReportWriter(bool json, std::FILE* out) : m_json(json), m_out(out) {}
    void Write(const DeviceReport& report);
    static QByteArray Line(const DeviceReport& report, bool json);

private:
    bool m_json;
    std::FILE* m_out;
    std::mutex m_mutex;
};

// 0 all done; 1 a device refused or failed; 3 a device unreachable; 4 a
// login refused. With several, the highest.
int ExitStatus(const std::vector<DeviceReport>& reports);
// "5 devices: 3 done, 1 failed, 1 unreachable".
QString Summary(const std::vector<DeviceReport>& reports);

inline constexpr int kExitDone = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitUnreachable = 3;
inline constexpr int kExitLoginRefused = 4;
