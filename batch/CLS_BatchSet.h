#pragma once

#include "batch/BatchSetRules.h"
#include "batch/BatchSetRun.h"
#include "common/CLS_BasePage.h"
#include "common/CommonUiFun.h"
#include "discovery/AddDeviceTarget.h"
#include "discovery/DiscoveryEngine.h"

#include <QHash>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class CDataTipListCtrl;
class CLS_AddDevice;
class CLS_StartBatchSet;
class CredentialPrompter;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidgetItem;

// The batch setup page: the cameras and video servers found on the LAN, logs
// in to the first of them by itself and to the checked ones on request, and
// applies one template file to every checked, logged-in device in turn,
// showing per row whether the device took it; optionally reboots each device
// set up.
class CLS_BatchSet : public CLS_BasePage, public AddDeviceTarget {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 133;
    static constexpr int kReloadDelayMs = 1000;
    static constexpr int kAutoLogonDelayMs = 1;
    static constexpr int kRefreshNoticeMs = 3000;
    // Port of a device added by hand when the dialog gave none.
    static constexpr int kHandAddedPort = 3000;

    // Controls.
    static constexpr int kSelectAllBox = 1106;
    static constexpr int kDeviceList = 1033;
    static constexpr int kReverseButton = 1094;
    static constexpr int kRefreshButton = 1093;
    static constexpr int kPathLabel = 1035;
    static constexpr int kPathEdit = 1034;
    static constexpr int kOpenButton = 1036;
    static constexpr int kRebootBox = 1037;
    static constexpr int kConfigButton = 1038;
    static constexpr int kLoginButton = 1121;
    static constexpr int kLogoutButton = 1126;
    static constexpr int kAddButton = 40027;
    static constexpr int kDeleteButton = 40011;

    // List columns.
    enum Column { kColRow, kColLogon, kColMac, kColIp, kColType, kColSetup, kColumnCount };

    explicit CLS_BatchSet(QWidget* parent = nullptr);
    ~CLS_BatchSet() override;

    void OnDeviceNotice(const DeviceEvents::Notice& notice) override;
    void RefreshTexts(int languageFlag) override;
    void OnParamChanged(int sessionId, int channel, int paramType, void* data) override;
    void ApplyTexts() override;
    // Busy while logon reports of the last load are still to come.
    bool IsWaitingForLogons() const override;

    // A device added by hand; listed unless its address is already.
    void OnDeviceAdded(std::unique_ptr<UpgradeTask> task) override;

    void Load();
    void Clear();
    void Refresh();
    void OnReloadTimer();
    void OnAutoLogonTimer();
    void OnNoticeTimer();
    // A logon-state report on the user interface thread; reason: why a
    // failed login was refused (a wrong password offers to enter the
    // device's own credentials).
    void OnLogonReport(int logonId, int state, int reason = 0);
    // Refuses a row whose address another device answered (another MAC).
    void CheckListedDevice(int logonId);

    void SelectAll();
    void Reverse();
    void ChooseTemplate();
    void Config();
    void Login();
    void Logout();
    void AddByHand();
    void Delete();

    CLS_StartBatchSet* ProgressDialog() const { return m_progress.get(); }
    CLS_AddDevice* AddDialog() const { return m_addDialog.get(); }
    const DeviceRecord* RecordOfRow(int row) const;
    int DevicesLoaded() const { return m_devicesLoaded; }
    int ReportsReceived() const { return m_reportsReceived.load(); }
    bool IsRunning() const { return m_running; }

    // Tests and benchmarks shorten or measure the run's waits.
    void SetRunWaits(BatchSetRun::Waits waits) { m_runWaits = std::move(waits); }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTreeWidgetItem* ItemOfLogon(int logonId) const;
    void BuildControls();
    QPushButton* Button(int id);
    QTreeWidgetItem* AddRow(DeviceRecord& record, const QString& mac, const QString& typeName);
    DeviceRecord* Record(QTreeWidgetItem* item) const;
    QVector<BatchSetRules::Row> RuleRows() const;
    void SetLogonState(QTreeWidgetItem* item, int state);
    void SetSetupResult(int row, int result, const QString& prefix);
    void ShowStates(QTreeWidgetItem* item);
    // Logs the device in with its own credentials; one too long to send is
    // refused with a note in the log and nothing is sent (false then).
    bool LogOn(DeviceRecord& record);
    void OnItemChanged();
    void Note(unsigned textId);
    // One log line at the end of a run: how many devices were set up, which
    // failed and how many were left when the run was stopped.
    void WriteRunSummary(int succeeded, const QStringList& failed, int skipped);
    void RunTemplate(const tTempletParam& record, const QString& path);

    CDataTipListCtrl* m_list = nullptr;
    QCheckBox* m_selectAllBox = nullptr;
    QCheckBox* m_rebootBox = nullptr;
    QLabel* m_pathLabel = nullptr;
    QLineEdit* m_pathEdit = nullptr;
    QHash<int, QPushButton*> m_buttons;
    CredentialPrompter* m_credentialPrompter = nullptr;

    std::unique_ptr<CLS_AddDevice> m_addDialog;
    std::unique_ptr<CLS_StartBatchSet> m_progress;
    // The copy of the registry taken at the last load; rows point into it.
    std::vector<DeviceRecord> m_devices;
    // Records of devices added by hand, freed with their row or the list.
    std::vector<std::unique_ptr<DeviceRecord>> m_handAdded;

    int m_devicesLoaded = 0;
    std::atomic<int> m_reportsReceived{0};
    std::atomic<bool> m_visible{false};
    bool m_selectingAll = false;
    bool m_running = false;
    ListSortState m_sortState;
    QTimer m_reloadTimer;
    QTimer m_autoLogonTimer;
    QTimer m_noticeTimer;
    SectionReports m_reports;
    BatchSetRun::Waits m_runWaits;
};
