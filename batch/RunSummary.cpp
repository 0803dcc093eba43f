/*
 * Builds the single log entry that closes a batch run from its counts and its list of failed
 * devices.
 */
#include "batch/RunSummary.h"

#include "common/LanguageManager.h"
#include "common/OperationLog.h"

namespace {

constexpr unsigned kTxtFailedDevices = 4623;

} // namespace

void WriteRunSummary(unsigned summaryTextId, int succeeded, const QStringList& failed, int skipped)
{
    QString summary = GetText(summaryTextId).arg(succeeded).arg(failed.size()).arg(skipped);
    if (!failed.isEmpty())
        summary += GetText(kTxtFailedDevices) + failed.join(QStringLiteral(", "));
    // A success entry needs no failure and no skip, so 5 succeeded with 1 skipped is logged as a
    // failure.
    WriteLogEntry(failed.isEmpty() && skipped == 0 ? kLogSucc : kLogFail, QString(), summary, 0);
}
