#pragma once

#include "batch/UpgradeEngine.h"
#include "common/CLS_BasePage.h"
#include "common/CommonUiFun.h"
#include "discovery/AddDeviceTarget.h"
#include "discovery/CredentialPrompter.h"
#include "discovery/DiscoveryEngine.h"

#include <QHash>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class CDataTipListCtrl;
class CIpAddressEdit;
class CLS_AddDevice;
class CLS_DlgModifyDevice;
class CLS_StartBatchSet;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeWidgetItem;

// The batch upgrade page: the devices found on the LAN with their network
// data and kernel version, login and logout, the upgrade package or folder,
// the reserved address range and the factory default IP (remembered in
// BackupIP.ini), and the start of a run of up to 16 checked devices. The run
// itself is the upgrade engine's; this page owns the rows and their tasks.
class CLS_BatchUpdate : public CLS_BasePage, public AddDeviceTarget, private UpgradeView {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 134;
    static constexpr int kMaxRunDevices = 16;
    static constexpr int kMaxLogins = 99;
    static constexpr int kFirstLogins = 23;
    static constexpr int kRefreshDelayMs = 1000;
    static constexpr int kReportWaitMs = 3000;
    static constexpr const char* kConstructedDefaultIp = "192.168.1.2";

    // Control ids.
    enum Id {
        kIdDvrNvr = 40017,
        kIdNvsIpc = 40031,
        kIdSelectAll = 40018,
        kIdRefresh = 40026,
        kIdCounters = 40029,
        kIdLogin = 1121,
        kIdLogout = 1126,
        kIdAdd = 40027,
        kIdDelete = 40011,
        kIdList = 40016,
        kIdReservedGroup = 1124,
        kIdBeginLabel = 1122,
        kIdStartIp = 40024,
        kIdHint = 40023,
        kIdDefaultLabel = 1123,
        kIdDefaultIp = 40025,
        kIdRedNote = 1127,
        kIdSetup = 40019,
        kIdUpgradeGroup = 1125,
        kIdPackage = 40005,
        kIdFolder = 40006,
        kIdPath = 40013,
        kIdBrowse = 40015,
        kIdStart = 40014,
    };

    explicit CLS_BatchUpdate(QWidget* parent = nullptr);
    ~CLS_BatchUpdate() override;

    void OnDeviceNotice(const DeviceEvents::Notice& notice) override;
    void RefreshTexts(int languageFlag) override;
    void ApplyTexts() override;
    bool IsWaitingForLogons() const override { return m_reportsReceived < m_devicesLoaded; }

    void Load();
    void Clear();
    void Refresh();
    void Login();
    void Logout();
    void Delete();
    void Setup();
    void Browse();
    void Start();
    // Enter: the modify-device dialog for the first selected row.
    void OpenModifyDialog();
    void OpenAddDialog();

    UpgradeEngine& Engine() { return *m_engine; }
    CLS_StartBatchSet* ProgressDialog() const { return m_progress.get(); }
    CLS_DlgModifyDevice* ModifyDialog() const { return m_modifyDialog.get(); }
    CLS_AddDevice* AddDialog() const { return m_addDialog.get(); }
    CDataTipListCtrl* List() const { return m_list; }
    // The task and record a row shows, or null.
    UpgradeTask* TaskOfRow(int row) const;
    const DeviceRecord* RecordOfRow(int row) const;
    int CheckedRowCount() const;
    QString DefaultIp() const { return m_defaultIp; }
    static QString RememberedAddressesPath();

    // Tests answer ARP themselves, shorten the engine's timers and log in
    // at once instead of after the page's timer.
    void SetAddressProbe(std::function<bool(const QString&)> probe) { m_addressInUse = std::move(probe); }

    // AddDeviceTarget
    void OnDeviceAdded(std::unique_ptr<UpgradeTask> task) override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // One listed device: its record (a copy of the registry's, or a blank
    // one for a device added by hand) and its task.
    struct Row {
        DeviceRecord record;
        UpgradeTask task;
        bool addedByHand = false;
    };

    // UpgradeView
    std::vector<UpgradeTask*> Tasks() const override;
    bool IsChecked(const UpgradeTask* task) const override;
    void SetCell(UpgradeTask* task, int column, const QString& text) override;
    void StateChanged(UpgradeTask* task) override;
    void RunEnded() override;

    void BuildControls();
    QWidget* Control(int id) const { return m_controls.value(id); }
    template <class T> T* Make(int id);
    void ConnectControls();
    QTreeWidgetItem* AddRow(std::unique_ptr<Row> row, const QStringList& texts);
    QTreeWidgetItem* ItemOf(const UpgradeTask* task) const;
    Row* RowOf(QTreeWidgetItem* item) const;
    void LoginFirstRows();
    void OnReportWaitEnded();
    void OnFilterBox(QCheckBox* box, const QString& first, const QString& second);
    void OnSelectAll();
    void OnItemChanged(QTreeWidgetItem* item, int column);
    void RecomputeBoxes();
    void UpdateCounters();
    void ReadRememberedAddresses();
    void Note(const QString& text);
    bool IsPackageSource() const;
    QString RememberedAddress(const QString& key) const;
    QString ReportedKernelVersion(const UpgradeTask& task) const;
    bool ProbeAddress(const QString& address) const;
    // Logs the device in with its own credentials; one too long to send is
    // refused with a note in the log and nothing is sent (false then).
    bool LogOn(UpgradeTask& task);
    // A logon state for the engine; a wrong password also offers to enter
    // the device's own.
    void OnLogonReport(int logonId, int state, int reason);
    void RemoveRow(QTreeWidgetItem* item);

    CDataTipListCtrl* m_list = nullptr;
    CIpAddressEdit* m_startIp = nullptr;
    CIpAddressEdit* m_defaultIpEdit = nullptr;
    QHash<int, QWidget*> m_controls;
    std::vector<std::unique_ptr<Row>> m_rows;
    QHash<const UpgradeTask*, QTreeWidgetItem*> m_items;
    QString m_defaultIp = QString::fromLatin1(kConstructedDefaultIp);
    std::atomic<int> m_devicesLoaded{0};
    std::atomic<int> m_reportsReceived{0};
    ListSortState m_sortState;
    bool m_settingAll = false;
    bool m_settingDvr = false;
    bool m_settingNvs = false;
    int m_modifyRow = -1;
    QTimer m_loginTimer;  // timer 1
    QTimer m_reloadTimer; // timer 3
    QTimer m_reportTimer; // timer 4
    std::unique_ptr<CLS_StartBatchSet> m_progress;
    std::unique_ptr<CLS_AddDevice> m_addDialog;
    std::unique_ptr<CLS_DlgModifyDevice> m_modifyDialog;
    std::unique_ptr<UpgradeEngine> m_engine;
    std::function<bool(const QString&)> m_addressInUse;
    CredentialPrompter* m_credentialPrompter = nullptr;
};
