/*
 * Drives a batch firmware upgrade over the rows of an UpgradeView. It starts files on checked
 * devices, first moving any device on the default address to a free reserved address. It follows
 * login, connection and progress events, then moves displaced devices back and watches for the new
 * version. Control enters through StartRun and Stop, through the event handlers OnLogonState,
 * OnConnectionLost and OnUpgradeDone, and through timers: m_pollTimer drives Poll, a per-device
 * timer is rewired for reconnect and restore, and m_versionTimer drives OnVersionTick. After each
 * file, AdvanceTask decides whether to start the next one, restore the address or finish. The
 * library's progress callback reaches the engine through g_current. m_generation makes a StartRun
 * loop that was overtaken while events ran give up.
 */
#include "batch/UpgradeEngine.h"

#include "common/CommonFun.h"
#include "common/GuiDispatch.h"
#include "common/LanguageManager.h"
#include "common/OperationLog.h"
#include "devices/DeviceAccess.h"
#include "devices/DeviceEvents.h"
#include "devices/LanProbeSdk.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <mutex>

namespace {

// Guards g_current, which the constructor, the destructor and ProgressCallback all read or write.
std::mutex g_currentMutex;
UpgradeEngine* g_current = nullptr; // the engine ProgressCallback reports to

constexpr int kLastOctetBound = 255; // the last octet of a reserved address stays below
constexpr int kNoticeText = 46001;   // "Left at reserved IP "

// A tone's colour as the 0xRRGGBB word the list's delegate takes.
unsigned ToneWord(DeviceEvents::Tone tone)
{
    // Example: red 255, green 0, blue 0 gives 0xFF0000.
    const DeviceEvents::Rgb rgb = DeviceEvents::ToneColour(tone);
    return static_cast<unsigned>(rgb.red) << 16 | static_cast<unsigned>(rgb.green) << 8 |
           static_cast<unsigned>(rgb.blue);
}

// Computed once during static initialisation, from the tone used for failures.
const unsigned kRed = ToneWord(DeviceEvents::Tone::Bad);

// Each temporary array lives until the end of the full expression, so it covers the ChangeIP call
// it is passed to.
QByteArray Text(const QString& text)
{
    return text.toUtf8();
}

void LogoffOf(const UpgradeTask& task)
{
    // A negative logonId means there is no session to end.
    if (task.logonId >= 0)
        DeviceAccess::Instance().LogoffDevice(task.logonId);
}

} // namespace

UpgradeEngine::UpgradeEngine(UpgradeView& view, Hooks hooks, QObject* parent)
    : QObject(parent), m_view(view), m_hooks(std::move(hooks))
{
    // A missing hook falls back to the real address check or to processing Qt events, so callers
    // may supply their own.
    if (!m_hooks.isAddressInUse)
        m_hooks.isAddressInUse = [](const QString& address) { return IsAddressInUse(address); };
    if (!m_hooks.pump)
        m_hooks.pump = [] { QCoreApplication::processEvents(); };
    connect(&m_pollTimer, &QTimer::timeout, this, &UpgradeEngine::Poll);
    connect(&m_versionTimer, &QTimer::timeout, this, &UpgradeEngine::OnVersionTick);
    std::lock_guard lock(g_currentMutex);
    // The newest engine replaces any earlier one as the target of progress reports.
    g_current = this;
}

UpgradeEngine::~UpgradeEngine()
{
    std::lock_guard lock(g_currentMutex);
    // Clears g_current only if it still points here, so destroying an older engine does not unhook
    // a newer one.
    if (g_current == this)
        g_current = nullptr;
}

// Only posts OnUpgradeDone through GuiDispatch, so the handling runs in the engine's context, not
// the caller's. It does nothing while no engine exists.
void UpgradeEngine::ProgressCallback(int logonId, int result)
{
    std::lock_guard lock(g_currentMutex);
    if (UpgradeEngine* engine = g_current)
        GuiDispatch::Post(engine, [engine, logonId, result] { engine->OnUpgradeDone(logonId, result); });
}

void UpgradeEngine::PrepareTask(UpgradeTask& task)
{
    // This is how a task's upgrade results get back to the engine.
    task.progressCallback = &UpgradeEngine::ProgressCallback;
}

// --- Texts and colours ---------------------------------------------------------

QString UpgradeEngine::UpgradeStateText(int state)
{
    // kIdle shows nothing, and an unknown state falls to the default text.
    switch (state) {
    case UpgradeTask::kIdle:
        return {};
    case UpgradeTask::kFileDone:
        return GetText(40043);
    case UpgradeTask::kPreparing:
        return GetText(40046);
    case UpgradeTask::kUpgrading:
        return GetText(40045);
    case UpgradeTask::kFailed:
        return GetText(40044);
    case UpgradeTask::kMoved:
        return GetText(40052);
    case UpgradeTask::kRebooting:
        return GetText(40050);
    case UpgradeTask::kSearchingIp:
        return GetText(40053);
    case UpgradeTask::kNoFreeIp:
        return GetText(40054);
    case UpgradeTask::kReconnecting:
        return GetText(40055);
    case UpgradeTask::kAllDone:
        return GetText(40056);
    default:
        return GetText(40047);
    }
}

QString UpgradeEngine::LogonStateText(int code)
{
    return GetText(DeviceEvents::LookOfState(code).textId);
}

// Returns 0 for no colour. conflictState 1 reddens the IP cell and 2 reddens the MAC cell. The
// progress cell turns red for kFailed and kNoFreeIp.
unsigned UpgradeEngine::CellColour(int column, const UpgradeTask& task, int conflictState)
{
    switch (column) {
    case kColLogin:
        return ToneWord(DeviceEvents::LookOfState(task.logonState).tone);
    case kColIp:
        return conflictState == 1 ? kRed : 0;
    case kColProgress:
        return task.state == UpgradeTask::kFailed || task.state == UpgradeTask::kNoFreeIp ? kRed : 0;
    case kColMac:
        return conflictState == 2 ? kRed : 0;
    default:
        return 0;
    }
}

void UpgradeEngine::SetRowUpgradeState(UpgradeTask* task, int state, const QString& suffix)
{
    // -1 reapplies the current state, as FinishTask does after Finish has set the outcome.
    if (state == -1)
        state = task->state;
    QString text = UpgradeStateText(state);
    // The suffix, such as an attempt count or a failure reason, is appended only to these two
    // texts.
    if (state == UpgradeTask::kReconnecting || state == UpgradeTask::kFailed)
        text += suffix;
    // errno is captured before any logging, so every entry written here carries the error left by
    // the caller's last call.
    const int error = errno;
    switch (state) {
    case UpgradeTask::kIdle:
        break;
    case UpgradeTask::kFileDone:
        WriteLogEntry(kLogSucc, task->LogName(), task->currentFile + text, error);
        break;
    case UpgradeTask::kFailed:
        // kFailed ends the device's run, marks it failed and shows the failing file. kNoFreeIp
        // below ends the run without setting the failed flag.
        task->finished = UpgradeTask::kEndedFailed;
        task->failed = true;
        m_view.SetCell(task, kColFile, task->currentFile);
        WriteLogEntry(kLogFail, task->LogName(), task->currentFile + text, error);
        break;
    case UpgradeTask::kNoFreeIp:
        task->finished = UpgradeTask::kEndedFailed;
        WriteLogEntry(kLogFail, task->LogName(), text, error);
        break;
    case UpgradeTask::kPreparing:
    case UpgradeTask::kUpgrading:
    case UpgradeTask::kMoved:
    case UpgradeTask::kRebooting:
    case UpgradeTask::kSearchingIp:
    case UpgradeTask::kReconnecting:
    case UpgradeTask::kAllDone:
        WriteLogEntry(kLogMsg, task->LogName(), text, error);
        break;
    default:
        break;
    }
    // The state is stored only after logging; then the progress cell and the view are updated.
    task->state = state;
    m_view.SetCell(task, kColProgress, text);
    m_view.StateChanged(task);
}

void UpgradeEngine::SetRowLogonState(UpgradeTask* task, int code)
{
    m_view.SetCell(task, kColLogin, LogonStateText(code));
    task->logonState = code;
    m_view.StateChanged(task);
}

// --- Starting a run ------------------------------------------------------------

void UpgradeEngine::AssignFiles(const QString& path, bool fromFolder)
{
    for (UpgradeTask* task : m_view.Tasks()) {
        if (!m_view.IsChecked(task))
            continue;
        // Only checked rows are touched. An empty path updates fromFolder without adding a file.
        task->fromFolder = fromFolder ? 1 : 0;
        if (!path.isEmpty())
            task->AddFile(path);
    }
}

void UpgradeEngine::StartRun(const QString& reservedStart)
{
    // Bumping the generation cancels any earlier StartRun or address search still on the stack.
    // The previous run's version watch is dropped.
    const unsigned generation = ++m_generation;
    m_versionWatch.clear();
    m_versionTimer.stop();
    // The offset is shared by all devices of this run, so each moved device takes the address
    // after the previous one's.
    int k = 0;
    const QStringList octets = reservedStart.split(u'.');
    int a = 0, b = 0, c = 0, d = kLastOctetBound;
    if (octets.size() == 4) {
        a = octets[0].toInt();
        b = octets[1].toInt();
        c = octets[2].toInt();
        d = octets[3].toInt();
    }
    m_pollTimer.start(m_timing.pollMs);
    for (UpgradeTask* task : m_view.Tasks()) {
        // The address search lets events run: the row may be gone, or the
        // run stopped, by the time its turn comes.
        if (generation != m_generation)
            return;
        if (!IsListed(task) || !m_view.IsChecked(task) || task->state != UpgradeTask::kIdle)
            continue;
        SetRowUpgradeState(task, UpgradeTask::kPreparing);
        // Only a device on the default IP with a known MAC is moved first. Any other device starts
        // its first file at once, and Poll refreshes the progress cells.
        if (task->ip != m_defaultIp || task->mac.isEmpty()) {
            if (task->StartNextFile() != 0)
                SetRowUpgradeState(task, UpgradeTask::kFailed);
            Poll();
            continue;
        }
        MoveToReservedAddress(task, a, b, c, d, k, generation);
    }
}

// Tries d+k, then the next address, until the probe library moves the device or the last octet
// would reach kLastOctetBound. Addresses in use and refused changes both advance k, and k carries
// over to the next device. The gateway always shares the first three octets and ends in 1.
void UpgradeEngine::MoveToReservedAddress(UpgradeTask* task, int a, int b, int c, int d, int& k, unsigned generation)
{
    // A logged-in session is dropped before the device's address changes under it.
    if (task->logonState == DeviceEvents::kLoggedIn) {
        LogoffOf(*task);
        SetRowLogonState(task, DeviceEvents::kNotLoggedIn);
    }
    const QString gateway = QStringLiteral("%1.%2.%3.1").arg(a).arg(b).arg(c);
    while (d + k < kLastOctetBound) {
        m_hooks.pump();
        // Events have just run, so the run may have been stopped or the row removed.
        if (generation != m_generation || !IsListed(task))
            return;
        const QString candidate = QStringLiteral("%1.%2.%3.%4").arg(a).arg(b).arg(c).arg(d + k);
        if (m_hooks.isAddressInUse(candidate)) {
            ++k;
            SetRowUpgradeState(task, UpgradeTask::kSearchingIp);
            continue;
        }
        const LanProbeCredentialsOf credentials(task->CredentialKey());
        // Without ChangeIP in the library, every candidate counts as a failed change.
        const int changed = LanProbe().ChangeIP
                                ? LanProbe().ChangeIP(Text(task->mac).constData(), Text(candidate).constData(),
                                                      Text(task->mask).constData(), Text(gateway).constData(),
                                                      Text(task->dns).constData())
                                : 0;
        // A wrong password is refused by every address alike: say so, and
        // leave the device where it is.
        if (changed == 0 && errno == EACCES) {
            FailLogin(task, DeviceEvents::kRefusedCredentials);
            return;
        }
        // Any other failure moves on to the next address.
        if (changed == 0) {
            ++k;
            continue;
        }
        const QString oldIp = task->ip;
        // homeIp keeps the address the device came from, for moving it back later.
        task->homeIp = task->ip;
        task->ip = candidate;
        task->gateway = gateway;
        SetRowUpgradeState(task, UpgradeTask::kMoved);
        SetRowLogonState(task, DeviceEvents::kOffline);
        m_view.SetCell(task, kColIp, candidate);
        task->ipChanged = true;
        WriteLogEntry(kLogSucc, candidate,
                      QStringLiteral("%1%2%3,%4").arg(oldIp, GetText(40073), candidate, GetText(40050)), errno);
        // The device's timer is rewired to OnReconnectTick and repeats every reconnectMs.
        // Disconnecting first drops any handler from an earlier phase.
        QTimer* timer = TimerOf(task);
        disconnect(timer, nullptr, this, nullptr);
        connect(timer, &QTimer::timeout, this, [this, task] { OnReconnectTick(task); });
        timer->setSingleShot(false);
        timer->start(m_timing.reconnectMs);
        // The next device starts from the address after this one.
        ++k;
        return;
    }
    // Reached only when the octet range is used up.
    SetRowUpgradeState(task, UpgradeTask::kNoFreeIp);
}

// --- Timers of a device ----------------------------------------------------------

QTimer* UpgradeEngine::TimerOf(UpgradeTask* task)
{
    // Creates the per-task timer on first use. The same timer serves reconnect, restore and settle
    // in turn.
    std::unique_ptr<QTimer>& timer = m_timers[task];
    if (!timer)
        timer = std::make_unique<QTimer>();
    return timer.get();
}

void UpgradeEngine::StopTimer(UpgradeTask* task)
{
    // Also removes the task from m_restoring, so AdvanceTask acts for it again. The timer object
    // itself is kept.
    m_restoring.erase(task);
    const auto it = m_timers.find(task);
    if (it != m_timers.end())
        it->second->stop();
}

void UpgradeEngine::Forget(UpgradeTask* task)
{
    // Deleted later: this may run inside the timer's own signal.
    const auto it = m_timers.find(task);
    if (it != m_timers.end()) {
        it->second->stop();
        // release() hands the timer to deleteLater, so erasing the map entry does not destroy it
        // while its signal may still be running.
        it->second.release()->deleteLater();
        m_timers.erase(it);
    }
    m_versionWatch.erase(task);
    m_restoring.erase(task);
}

bool UpgradeEngine::IsListed(const UpgradeTask* task) const
{
    // Rows can vanish while events run, so callbacks holding a task pointer check it here.
    const auto tasks = m_view.Tasks();
    return std::find(tasks.begin(), tasks.end(), task) != tasks.end();
}

UpgradeTask* UpgradeEngine::FindByLogonId(int logonId) const
{
    // A negative id never matches, even against tasks whose logonId is negative.
    if (logonId < 0)
        return nullptr;
    for (UpgradeTask* task : m_view.Tasks())
        if (task->logonId == logonId)
            return task;
    return nullptr;
}

// Each tick logs off the previous attempt and logs on again. Example with kReconnectAttempts 3:
// the ticks show "1...", "2..." and "3...", and the third tick also fails the device, leaving it
// on the reserved address.
void UpgradeEngine::OnReconnectTick(UpgradeTask* task)
{
    if (!IsListed(task)) {
        StopTimer(task);
        return;
    }
    // Another path has moved the row on, or the login succeeded: the loop ends and the count is
    // cleared.
    if ((task->state != UpgradeTask::kMoved && task->state != UpgradeTask::kReconnecting) ||
        task->logonState == DeviceEvents::kLoggedIn) {
        task->reconnectAttempts = 0;
        StopTimer(task);
        return;
    }
    // The attempt before this one has ended without a login: let it go, so
    // that a late success cannot hold a session of the device nobody uses.
    LogoffOf(*task);
    task->logonId = task->LogOn();
    SetRowUpgradeState(task, UpgradeTask::kReconnecting, QStringLiteral("%1...").arg(task->reconnectAttempts + 1));
    if (task->reconnectAttempts < kReconnectAttempts - 1) {
        ++task->reconnectAttempts;
        return;
    }
    task->reconnectAttempts = 0;
    StopTimer(task);
    SetRowUpgradeState(task, UpgradeTask::kFailed);
    // It did not come back: it stays on the reserved address. Say where, so
    // that the installer can find it.
    const QString notice = GetText(kNoticeText) + task->ip;
    // Overwrites the plain failed text with the reserved address.
    m_view.SetCell(task, kColProgress, GetText(40044) + QStringLiteral(", ") + notice);
    WriteLogEntry(kLogFail, task->LogName(), notice, errno);
}

void UpgradeEngine::OnRestoreTimer(UpgradeTask* task)
{
    // Moves the device back home, then waits once more, for restoreSettleMs, before ending its
    // run.
    task->RestoreIp();
    // The device restarts its network under its own address again; the run
    // of this device ends once it had the time for that.
    QTimer* timer = TimerOf(task);
    disconnect(timer, nullptr, this, nullptr);
    connect(timer, &QTimer::timeout, this, [this, task] { OnRestoreSettled(task); });
    timer->setSingleShot(true);
    timer->start(m_timing.restoreSettleMs);
}

void UpgradeEngine::OnRestoreSettled(UpgradeTask* task)
{
    // Leaves m_restoring even when the row is gone, so the set holds no stale pointer.
    m_restoring.erase(task);
    if (!IsListed(task))
        return;
    LogoffOf(*task);
    SetRowLogonState(task, DeviceEvents::kNotLoggedIn);
    m_view.SetCell(task, kColIp, task->ip);
    FinishTask(task);
}

// --- Notifications -------------------------------------------------------------

void UpgradeEngine::FailLogin(UpgradeTask* task, int reason)
{
    // Logged with error 0, since the reason comes from the login event, not from errno.
    const QString why = GetText(DeviceEvents::RefusalTextId(reason));
    WriteLogEntry(kLogFail, task->LogName(), why, 0);
    // A device that never started only gets the reason in its progress cell.
    if (task->state == UpgradeTask::kIdle) {
        m_view.SetCell(task, kColProgress, why);
        return;
    }
    StopTimer(task);
    SetRowUpgradeState(task, UpgradeTask::kFailed);
    m_view.SetCell(task, kColProgress, GetText(40044) + QStringLiteral(", ") + why);
    // The task has already ended as failed, so AdvanceTask only proceeds when its address still
    // needs restoring.
    AdvanceTask(task);
}

void UpgradeEngine::OnLogonState(int logonId, int state, int reason)
{
    UpgradeTask* task = FindByLogonId(logonId);
    // Events for ids that no row holds are ignored.
    if (!task)
        return;
    SetRowLogonState(task, state);
    // The same password will not do better on the next attempt: the
    // device's run ends here, in words.
    if (DeviceEvents::IsWrongCredentials(state, reason)) {
        FailLogin(task, reason);
        return;
    }
    if (state == DeviceEvents::kLoggedIn) {
        task->logonId = logonId;
        // An idle row logging in is a plain connection, not a step in a run.
        if (task->state != UpgradeTask::kIdle)
            AdvanceTask(task);
        return;
    }
    // The library gave up logging the device in again after the restart that
    // followed a file: without this the run would wait for it for ever.
    if (task->state == UpgradeTask::kRebooting && state != DeviceEvents::kLoggingIn) {
        SetRowUpgradeState(task, UpgradeTask::kFailed);
        AdvanceTask(task);
    }
}

void UpgradeEngine::OnConnectionLost(int logonId)
{
    // A drop after kFileDone is the expected restart and shows kRebooting, while a drop during
    // kUpgrading fails the file. A moved device is just set to kMoved again. Every row is marked
    // offline.
    UpgradeTask* task = FindByLogonId(logonId);
    if (!task)
        return;
    if (task->state == UpgradeTask::kMoved)
        SetRowUpgradeState(task, UpgradeTask::kMoved);
    else if (task->state == UpgradeTask::kFileDone)
        SetRowUpgradeState(task, UpgradeTask::kRebooting);
    else if (task->state == UpgradeTask::kUpgrading)
        SetRowUpgradeState(task, UpgradeTask::kFailed);
    SetRowLogonState(task, DeviceEvents::kOffline);
}

void UpgradeEngine::OnUpgradeDone(int logonId, int result)
{
    // Arrives through ProgressCallback. A result of 0 means success and -1 failure; any other
    // value changes nothing.
    UpgradeTask* task = FindByLogonId(logonId);
    if (!task)
        return;
    if (task->protocol == ProtocolKind::Onvif) {
        OnOnvifFileDone(task, result);
        return;
    }
    if (result == 0) {
        SetRowUpgradeState(task, UpgradeTask::kFileDone);
        // A file that does not restart the device goes straight on to the next step.
        if (UpgradeFileSkipsRestart(task->currentFile))
            AdvanceTask(task);
        // Else the device restarts; the run goes on when it has logged in
        // again (OnLogonState).
    } else if (result == -1) {
        SetRowUpgradeState(task, UpgradeTask::kFailed);
        AdvanceTask(task);
    }
}

void UpgradeEngine::OnOnvifFileDone(UpgradeTask* task, int result)
{
    // The protocol has waited for the camera's restart and compared its
    // versions: the outcome is final, no login of the restarted camera is
    // awaited and discovery is not asked for the version.
    const UpgradeReport report = DeviceAccess::Instance().LastUpgrade(task->logonId);
    // A non-zero result or a report that is not Ok fails the file. The report's reason is appended
    // after ": " when there is one.
    if (result != 0 || !report.result.Ok()) {
        const QString reason = report.result.reason.isEmpty() ? QString() : QStringLiteral(": ") + report.result.reason;
        SetRowUpgradeState(task, UpgradeTask::kFailed, reason);
        return;
    }
    // The report's old version becomes the baseline when none was known before.
    if (task->kernelVersion.isEmpty())
        task->kernelVersion = report.oldVersion;
    task->reportedKernelVersion = report.newVersion;
    m_view.SetCell(task, kColKernel, report.oldVersion + QStringLiteral(" \u2192 ") + report.newVersion);
    WriteLogEntry(kLogMsg, task->LogName(), GetText(3025) + QStringLiteral(": ") + report.newVersion, 0);
    SetRowUpgradeState(task, UpgradeTask::kFileDone);
    AdvanceTask(task);
}

void UpgradeEngine::AdvanceTask(UpgradeTask* task)
{
    // A device whose run has ended, or that is on its way back, has nothing
    // left to do when it logs in again (after a drop, say).
    if (m_restoring.count(task) || (task->finished != UpgradeTask::kRunning && !task->NeedsIpRestore()))
        return;
    // A failed start of the next file falls through to the restore or finish steps below.
    if (task->HasPendingWork()) {
        SetRowUpgradeState(task, UpgradeTask::kPreparing);
        if (task->StartNextFile() == 0) {
            Poll();
            return;
        }
        SetRowUpgradeState(task, UpgradeTask::kFailed);
    }
    if (task->NeedsIpRestore()) {
        // The fields are set directly so the row reads as moved and offline. m_restoring then
        // blocks further AdvanceTask calls until OnRestoreSettled clears it.
        task->state = UpgradeTask::kMoved;
        task->logonState = DeviceEvents::kOffline;
        SetRowUpgradeState(task, UpgradeTask::kMoved);
        m_restoring.insert(task);
        QTimer* restore = TimerOf(task);
        disconnect(restore, nullptr, this, nullptr);
        connect(restore, &QTimer::timeout, this, [this, task] { OnRestoreTimer(task); });
        restore->setSingleShot(true);
        restore->start(m_timing.restoreMs);
        return;
    }
    FinishTask(task);
}

void UpgradeEngine::FinishTask(UpgradeTask* task)
{
    // Finish sets the outcome. Only a successful run clears the files-left cell and starts the
    // version watch. ONVIF devices are skipped, as they reported their version in OnOnvifFileDone.
    task->Finish();
    if (task->finished == UpgradeTask::kEndedDone) {
        m_view.SetCell(task, kColFilesLeft, QStringLiteral("0"));
        if (task->protocol != ProtocolKind::Onvif)
            WatchVersion(task);
    }
    SetRowUpgradeState(task, -1);
}

// --- Progress ----------------------------------------------------------------------

void UpgradeEngine::Poll()
{
    const auto tasks = m_view.Tasks();
    const bool allFinished = std::all_of(tasks.begin(), tasks.end(), [this](const UpgradeTask* task) {
        return !m_view.IsChecked(task) || task->finished != UpgradeTask::kRunning;
    });
    // isActive makes RunEnded fire once per run, and an empty list never ends a run.
    if (!tasks.empty() && allFinished && m_pollTimer.isActive()) {
        m_pollTimer.stop();
        m_view.RunEnded();
    }
    for (UpgradeTask* task : tasks) {
        if (!m_view.IsChecked(task) || task->state != UpgradeTask::kUpgrading)
            continue;
        // A negative percent means none is known; anything over 100 is shown as 100.
        const int percent = DeviceAccess::Instance().UpgradePercent(task->logonId);
        if (percent >= 0)
            UpdateFileCells(task, std::min(percent, 100));
        // An ONVIF camera that has its image restarts now: its down time.
        if (percent >= 100 && task->protocol == ProtocolKind::Onvif)
            SetRowUpgradeState(task, UpgradeTask::kRebooting);
    }
}

void UpgradeEngine::UpdateFileCells(UpgradeTask* task, int percent)
{
    m_view.SetCell(task, kColFile, task->currentFile);
    m_view.SetCell(task, kColProgress, QStringLiteral("%1%").arg(percent));
    m_view.SetCell(task, kColFilesLeft, QString::number(task->files.size()));
}

void UpgradeEngine::Stop()
{
    // Bumping the generation aborts a StartRun or address search in progress.
    ++m_generation;
    m_pollTimer.stop();
    for (UpgradeTask* task : m_view.Tasks()) {
        if (!m_view.IsChecked(task))
            continue;
        StopTimer(task);
        LogoffOf(*task);
        SetRowLogonState(task, DeviceEvents::kNotLoggedIn);
        for (int column : {kColFile, kColProgress, kColFilesLeft})
            m_view.SetCell(task, column, QString());
        // A device moved off the default IP must not be left on a reserved
        // address that nothing remembers after the reset: move it back now.
        if (task->NeedsIpRestore()) {
            task->RestoreIp();
            m_view.SetCell(task, kColIp, task->ip);
        }
        task->Reset();
        m_view.StateChanged(task);
        // Each checked row is reset and then logged on again with a new session.
        task->logonId = task->LogOn();
    }
}

// --- The version a device reports after its run ---------------------------------

void UpgradeEngine::WatchVersion(UpgradeTask* task)
{
    // Nothing is watched without the hook.
    if (!m_hooks.reportedKernelVersion)
        return;
    // Each task gets versionWatchTicks calls. The shared timer starts only when idle, and the
    // first check runs at once.
    m_versionWatch[task] = m_timing.versionWatchTicks;
    if (!m_versionTimer.isActive())
        m_versionTimer.start(m_timing.versionWatchMs);
    OnVersionTick();
}

void UpgradeEngine::OnVersionTick()
{
    // A task leaves the watch when it reports a version different from the known one, when its
    // calls run out, or when its row is gone. Example: with 5 ticks and no change, the first four
    // calls (the immediate one from WatchVersion included) leave 4, 3, 2 and 1, and the fifth
    // removes it.
    for (auto it = m_versionWatch.begin(); it != m_versionWatch.end();) {
        UpgradeTask* task = it->first;
        const QString reported = IsListed(task) ? m_hooks.reportedKernelVersion(*task) : QString();
        if (!reported.isEmpty() && reported != task->kernelVersion) {
            task->reportedKernelVersion = reported;
            m_view.SetCell(task, kColKernel, task->kernelVersion + QStringLiteral(" \u2192 ") + reported);
            WriteLogEntry(kLogMsg, task->LogName(), GetText(3025) + QStringLiteral(": ") + reported, 0);
            it = m_versionWatch.erase(it);
        } else if (--it->second <= 0 || !IsListed(task)) {
            it = m_versionWatch.erase(it);
        } else {
            ++it;
        }
    }
    // The timer stops once no task is left to watch.
    if (m_versionWatch.empty())
        m_versionTimer.stop();
}
