/*
 * Turns device outcomes into translated words, script keys, result lines and an exit status. The
 * message comes from OutcomeWords and LoginRefusalWords, and OutcomeKey gives the fixed key used
 * in JSON and in the summary. ReportWriter formats a report and writes it under its mutex, and
 * ExitStatus and Summary fold a list of reports.
 */
#include "cli/DeviceReport.h"

#include "common/LanguageManager.h"
#include "devices/DeviceEvents.h"

#include <QJsonDocument>

#include <algorithm>
#include <map>

namespace {

constexpr unsigned kTextSucceeded = 254;
constexpr unsigned kTextFailed = 255;
constexpr unsigned kTextLoginTimeout = 3033;
constexpr unsigned kTextLoginFailed = 3034;
constexpr unsigned kTextNotSupported = 47100;

int ExitOf(DeviceOutcome outcome)
{
    switch (outcome) {
    case DeviceOutcome::Done:
        return kExitDone;
    case DeviceOutcome::Unreachable:
        return kExitUnreachable;
    case DeviceOutcome::LoginRefused:
        return kExitLoginRefused;
    // NotSupported, BadValue and Refused all count as a plain failure.
    default:
        return kExitFailed;
    }
}

} // namespace

QString OutcomeWords(DeviceOutcome outcome, const QString& reason)
{
    unsigned text = kTextFailed;
    switch (outcome) {
    case DeviceOutcome::Done:
        text = kTextSucceeded;
        break;
    case DeviceOutcome::NotSupported:
        text = kTextNotSupported;
        break;
    case DeviceOutcome::LoginRefused:
        text = kTextLoginFailed;
        break;
    case DeviceOutcome::Unreachable:
        text = kTextLoginTimeout;
        break;
    // BadValue and Refused keep the general failure text, so only the reason tells them apart.
    case DeviceOutcome::BadValue:
    case DeviceOutcome::Refused:
        break;
    }
    return reason.isEmpty() ? GetText(text) : GetText(text) + QStringLiteral(": ") + reason;
}

QString LoginRefusalWords(int param)
{
    // A refusal without a reason of its own says no more than "Login Failed".
    return param == DeviceEvents::kRefusedOther ? QString() : GetText(DeviceEvents::RefusalTextId(param));
}

QString OutcomeKey(DeviceOutcome outcome)
{
    switch (outcome) {
    case DeviceOutcome::Done:
        return QStringLiteral("done");
    case DeviceOutcome::NotSupported:
        return QStringLiteral("not_supported");
    case DeviceOutcome::BadValue:
        return QStringLiteral("bad_value");
    case DeviceOutcome::Refused:
        return QStringLiteral("refused");
    case DeviceOutcome::LoginRefused:
        return QStringLiteral("login_refused");
    case DeviceOutcome::Unreachable:
        return QStringLiteral("unreachable");
    }
    // Reached only for a value outside the enumeration, which gets an empty key.
    return {};
}

QByteArray ReportWriter::Line(const DeviceReport& report, bool json)
{
    if (json) {
        // The data's members go in first, so a data member named device, result or message is
        // overwritten by the report's own.
        QJsonObject object = report.data;
        object.insert(QStringLiteral("device"), report.device);
        object.insert(QStringLiteral("result"), OutcomeKey(report.outcome));
        object.insert(QStringLiteral("message"), report.message);
        return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
    }
    QString line = report.device + u'\t' + report.message;
    if (!report.text.isEmpty())
        line += u'\t' + report.text;
    // A device's words never break the line apart.
    line.replace(u'\n', u' ');
    // Each detail is taken as a copy, so the report itself keeps its line breaks.
    for (QString detail : report.details)
        line += QStringLiteral("\n  ") + detail.replace(u'\n', u' ');
    return line.toUtf8() + '\n';
}

void ReportWriter::Write(const DeviceReport& report)
{
    // The line is formatted before locking, so the lock covers only the write and the flush.
    const QByteArray line = Line(report, m_json);
    std::lock_guard lock(m_mutex);
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), m_out);
    std::fflush(m_out);
}

int ExitStatus(const std::vector<DeviceReport>& reports)
{
    int status = kExitDone;
    // The exit codes rise with weight, so the maximum wins: done, unreachable and a refused login
    // together give 4.
    for (const DeviceReport& report : reports)
        status = std::max(status, ExitOf(report.outcome));
    return status;
}

QString Summary(const std::vector<DeviceReport>& reports)
{
    std::map<QString, int> counts;
    for (const DeviceReport& report : reports)
        ++counts[OutcomeKey(report.outcome)];
    QStringList parts;
    for (const auto& [key, count] : counts)
        parts << QStringLiteral("%1 %2").arg(count).arg(QString(key).replace(u'_', u' '));
    return QStringLiteral("%1 devices: %2").arg(reports.size()).arg(parts.join(QStringLiteral(", ")));
}
