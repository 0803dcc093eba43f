/*
 * Runs one template against one device at a time and decides success from the device's own change
 * reports. SectionReports is the state shared between the run and the library's notification
 * threads, and its mutex guards it. Begin opens a window for one logon ID, Accept and Lose feed
 * it, Complete judges it and End closes it. SetUpDevice drives that order: Begin, then the three
 * section writes with pauses, then a wait until Complete or the deadline, then End.
 */
#include "batch/BatchSetRun.h"

#include "common/CommonFun.h"
#include "common/LanguageManager.h"
#include "common/OperationLog.h"
#include "common/WaitEvent.h"
#include "devices/DevLinkSdk.h"
#include "devices/DeviceAccess.h"
#include "devices/LanProbeSdk.h"

#include <QDeadlineTimer>

#include <cerrno>

unsigned AppliedSections(const tTempletParam& record)
{
    const tChannelParam& channel = record.tChannelParam;
    unsigned sections = 0;
    if (record.tProParam.m_blSave)
        sections |= kCameraSection;
    if (record.tComParam.m_blSave)
        sections |= kCommonSection;
    // The channel section counts as applied when any of its three parts is saved.
    if (channel.tOSDParam.m_blSave || channel.tVideoParam.m_blSave || channel.tRecordParam.m_blSave)
        sections |= kChannelSection;
    return sections;
}

unsigned SectionOfChange(int paramType)
{
    switch (paramType) {
    case 116: // image setting of a stored template
    case 169: // live image setting, picture values
    case 251: // colour to black
        return kCameraSection;
    case 269: // clock and NTP
        return kCommonSection;
    case 25:  // OSD text
    case 32:  // OSD items, date format
    case 44:  // stream encoding
    case 55:  // recording switches
    case 154: // recording schedule
        return kChannelSection;
    default:
        return 0;
    }
}

void SectionReports::Begin(int logonId, unsigned required)
{
    std::lock_guard lock(m_mutex);
    m_active = true;
    m_logonId = logonId;
    m_required = required;
    // Every Begin clears what the previous device saw, so its late reports or lost session cannot
    // carry over.
    m_seen = 0;
    m_anySeen = false;
    m_lost = false;
}

void SectionReports::End()
{
    std::lock_guard lock(m_mutex);
    m_active = false;
    // Resetting the logon ID as well as the flag makes later reports of any session miss.
    m_logonId = -1;
}

bool SectionReports::Accept(int logonId, int paramType)
{
    const unsigned section = SectionOfChange(paramType);
    std::lock_guard lock(m_mutex);
    // The section is worked out before the lock is taken, since SectionOfChange reads no shared
    // state.
    if (!m_active || logonId != m_logonId || section == 0)
        return false;
    m_seen |= section;
    m_anySeen = true;
    return true;
}

void SectionReports::Lose(int logonId)
{
    std::lock_guard lock(m_mutex);
    if (m_active && logonId == m_logonId)
        m_lost = true;
}

bool SectionReports::Complete() const
{
    std::lock_guard lock(m_mutex);
    if (!m_active || m_lost)
        return false;
    // Example: required = camera | channel = 5. With seen = 1, 1 & 5 = 1, so the set is not
    // complete; with seen = 7 it gives 5, which is complete. When nothing is required, any
    // accepted report completes.
    return m_required == 0 ? m_anySeen : (m_seen & m_required) == m_required;
}

BatchSetRun::BatchSetRun(const tTempletParam& record, SectionReports& reports, Waits waits)
    : m_record(record), m_reports(reports), m_waits(std::move(waits))
{
}

void BatchSetRun::Pause(int milliseconds)
{
    // An empty function in Waits falls back to WaitWithMessages, so the run keeps processing
    // messages while it pauses or waits.
    if (m_waits.pause)
        m_waits.pause(milliseconds);
    else
        WaitWithMessages(nullptr, milliseconds);
}

int BatchSetRun::Wait(int milliseconds)
{
    return m_waits.wait ? m_waits.wait(GetWaitEvent(), milliseconds) : WaitWithMessages(GetWaitEvent(), milliseconds);
}

int BatchSetRun::SetUpDevice(int logonId, int channel)
{
    DeviceAccess& access = DeviceAccess::Instance();
    m_reports.Begin(logonId, AppliedSections(m_record));
    // The event is cleared before the first write, so a signal left from an earlier device cannot
    // end this wait at once.
    GetWaitEvent()->Reset();
    // The library answers each write synchronously, up to its timeout when
    // the device stops answering: the writes run beside the user interface.
    RunWithMessages([&] { access.ApplyCameraSection(logonId, channel, m_record.tProParam); });
    Pause(kSectionPauseMs);
    RunWithMessages([&] { access.ApplyCommonSection(logonId, m_record.tComParam); });
    Pause(kSectionPauseMs);
    RunWithMessages([&] { access.ApplyChannelSection(logonId, channel, m_record.tChannelParam); });
    Pause(kSectionPauseMs);

    // Each report wakes the wait; the device is done when every section it
    // was given has been confirmed, and failed when the time runs out first.
    const QDeadlineTimer deadline(kReportWaitMs);
    bool complete = false;
    for (;;) {
        const int remaining = static_cast<int>(deadline.remainingTime());
        // With no time left, no wait is made, but Complete is still checked once, so a report that
        // arrived just before the deadline still counts. A wake from a report that does not yet
        // complete the set loops back to wait for the rest.
        const bool signalled = remaining > 0 && Wait(remaining) == 0;
        complete = m_reports.Complete();
        if (complete || !signalled)
            break;
    }
    // The report window closes before the result is returned, on timeout as well.
    m_reports.End();
    return complete ? 1 : 0;
}

void BatchSetRun::RebootDevice(int logonId, const QString& ip, const QString& mac)
{
    // Without the session reboot function neither reboot is tried, not even the one by MAC.
    if (!DevLink().Reboot)
        return;
    RunWithMessages([&] {
        // errno is cleared first so the logged value is what the reboot call left.
        errno = 0;
        if (DevLink().Reboot(logonId) == 0)
            WriteLogEntry(kLogSucc, ip, GetText(40036) + QStringLiteral(", ") + GetText(40050), errno);
        if (!mac.isEmpty() && LanProbe().RebootServer)
            LanProbe().RebootServer(mac.toUtf8().constData());
    });
}
