#pragma once

#include "batch/UpgradeTask.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

// What the upgrade engine needs of the list that shows the devices: the
// tasks of its rows in row order, which rows are checked, and cells to write.
// The list finds a task's row itself (rows move when the list is sorted).
class UpgradeView {
public:
    virtual std::vector<UpgradeTask*> Tasks() const = 0;
    virtual bool IsChecked(const UpgradeTask* task) const = 0;
    virtual void SetCell(UpgradeTask* task, int column, const QString& text) = 0;
    // The task's upgrade or logon state changed: its colours follow.
    virtual void StateChanged(UpgradeTask* task) = 0;
    // Every checked device has finished: the run is over.
    virtual void RunEnded() = 0;

protected:
    ~UpgradeView() = default;
};

// The batch upgrade run, device by device: moving devices that sit on the
// factory default IP to free reserved addresses one after another, upgrading
// each file in turn, following the completion callback, the polled
// percentage and the logon reports of devices that restart, and moving the
// moved devices back at the end. Every step shows in the device's row and in
// the operation log. Runs on the user interface thread; the device library's
// callbacks reach it through the page (OnLogonState, OnConnectionLost) and
// through ProgressCallback.
class UpgradeEngine : public QObject {
    Q_OBJECT
public:
    // Columns of the batch upgrade list the engine writes or colours.
    enum Column {
        kColCheck = 0,
        kColLogin = 1,
        kColIp = 2,
        kColKernel = 3,
        kColFile = 4,
        kColProgress = 5,
        kColFilesLeft = 6,
        kColMac = 7,
        kColumnCount = 14,
    };
    static constexpr int kReconnectAttempts = 73;

    struct Timing {
        int pollMs = 1000;          // progress poll
        int reconnectMs = 5000;     // login attempts after a move
        int restoreMs = 5000;       // from the last file to moving back
        int restoreSettleMs = 5000; // from moving back to the end of the device's run
        int versionWatchMs = 1000;  // asking for the kernel version a device reports after its run
        int versionWatchTicks = 60;
    };
    struct Hooks {
        // True when some host answers ARP for the address.
        std::function<bool(const QString& address)> isAddressInUse;
        // Lets pending events run between two reserved addresses.
        std::function<void()> pump;
        // The kernel version discovery now reports for the device; empty when
        // it is not listed.
        std::function<QString(const UpgradeTask& task)> reportedKernelVersion;
    };

    UpgradeEngine(UpgradeView& view, Hooks hooks, QObject* parent = nullptr);
    ~UpgradeEngine() override;

    void SetTiming(const Timing& timing) { m_timing = timing; }
    // The remembered factory default IP the address move compares with.
    void SetDefaultIp(const QString& ip) { m_defaultIp = ip; }
    QString DefaultIp() const { return m_defaultIp; }

    // Fills in a new task the engine's callback.
    static void PrepareTask(UpgradeTask& task);
    void AssignFiles(const QString& path, bool fromFolder);
    void StartRun(const QString& reservedStart);
    bool IsRunning() const { return m_pollTimer.isActive(); }
    // The user stopped the run.
    void Stop();
    // The task's row is gone: its timers stop.
    void Forget(UpgradeTask* task);

    // Notifications, on the user interface thread: a logon state (code 7),
    // a dropped connection (code 2), the end of a file.
    // reason: why a failed login was refused (the parameter of code 7).
    void OnLogonState(int logonId, int state, int reason = 0);
    void OnConnectionLost(int logonId);
    void OnUpgradeDone(int logonId, int result);
    void Poll();

    // Status texts and colours of the rows.
    void SetRowUpgradeState(UpgradeTask* task, int state, const QString& suffix = {});
    void SetRowLogonState(UpgradeTask* task, int code);
    static QString UpgradeStateText(int state);
    static QString LogonStateText(int code);
    // 0xRRGGBB of a cell's text; black (0) where no rule applies.
    static unsigned CellColour(int column, const UpgradeTask& task, int conflictState);

    // The library's completion callback: hands the result to the engine that
    // is current (the page's) on its thread.
    static void ProgressCallback(int logonId, int result);

private:
    UpgradeTask* FindByLogonId(int logonId) const;
    bool IsListed(const UpgradeTask* task) const;
    void OnOnvifFileDone(UpgradeTask* task, int result);
    void AdvanceTask(UpgradeTask* task);
    void FinishTask(UpgradeTask* task);
    void MoveToReservedAddress(UpgradeTask* task, int a, int b, int c, int d, int& k, unsigned generation);
    void OnReconnectTick(UpgradeTask* task);
    // The device refused its credentials: the row says why in words; a
    // device in a run ends it failed.
    void FailLogin(UpgradeTask* task, int reason);
    void OnRestoreTimer(UpgradeTask* task);
    void OnRestoreSettled(UpgradeTask* task);
    void WatchVersion(UpgradeTask* task);
    void OnVersionTick();
    QTimer* TimerOf(UpgradeTask* task);
    void StopTimer(UpgradeTask* task);
    void UpdateFileCells(UpgradeTask* task, int percent);

    UpgradeView& m_view;
    Hooks m_hooks;
    Timing m_timing;
    QString m_defaultIp;
    QTimer m_pollTimer;
    QTimer m_versionTimer;
    // One timer per device: reconnecting after a move, or moving back.
    std::map<UpgradeTask*, std::unique_ptr<QTimer>> m_timers;
    std::set<UpgradeTask*> m_restoring;         // on their way back to their own address
    std::map<UpgradeTask*, int> m_versionWatch; // ticks left
    unsigned m_generation = 0;                  // a Stop ends a search for addresses
};
