#pragma once

#include "common/CLS_BasePage.h"
#include "common/CommonUiFun.h"
#include "devices/DeviceProtocol.h"
#include "devices/DeviceSettings.h"
#include "discovery/DiscoveryEngine.h"

#include <QHash>
#include <QTimer>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class CDataTipListCtrl;
class CIpAddressEdit;
class CredentialPrompter;
class CLS_StartBatchSet;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidgetItem;
class QVBoxLayout;

// The search page: the devices the discovery engine found, in a sixteen
// column check-box list with type, ONVIF and network card choices, sorting,
// conflict colouring and CSV export; below it the fields of the clicked
// device and the buttons that change devices' network settings by MAC.
class CLS_LanProbe : public CLS_BasePage {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 142;
    static constexpr int kRefreshDelayMs = 1000;
    static constexpr int kOnvifRefreshDelayMs = 2000;
    static constexpr int kMaxRecoveryCodeLength = 64;

    // Control ids (object names). A caption label's id sits beside its field's.
    static constexpr int kBoxSelectAll = 1106;
    static constexpr int kBoxOnvif = 1107;
    static constexpr int kLblType = 1037;
    static constexpr int kComboType = 1038;
    static constexpr int kLblCard = 1036;
    static constexpr int kComboCard = 1033;
    static constexpr int kBtnRefresh = 1011;
    static constexpr int kBtnExport = 1108;
    static constexpr int kListDevices = 1114;
    static constexpr int kLblHeading = 1002;
    static constexpr int kLblIp = 1003;
    static constexpr int kEditIp = 1010;
    static constexpr int kLblMac = 1006;
    static constexpr int kEditMac = 1020;
    static constexpr int kLblFactoryId = 1031;
    static constexpr int kEditFactoryId = 1029;
    static constexpr int kLblModel = 1019;
    static constexpr int kEditModel = 1027;
    static constexpr int kLblServicePort = 1007;
    static constexpr int kEditServicePort = 1021;
    static constexpr int kLblClientPort = 1014;
    static constexpr int kEditClientPort = 1022;
    static constexpr int kLblHttpPort = 1015;
    static constexpr int kEditHttpPort = 1023;
    static constexpr int kBtnModifyPort = 1032;
    static constexpr int kLblBeginIp = 1004;
    static constexpr int kEditBeginIp = 1012;
    static constexpr int kLblMask = 1016;
    static constexpr int kEditMask = 1024;
    static constexpr int kLblGateway = 1017;
    static constexpr int kEditGateway = 1025;
    static constexpr int kLblDns = 1018;
    static constexpr int kEditDns = 1026;
    static constexpr int kBtnBatchModifyIp = 1034;
    static constexpr int kLblRecoveryCode = 1039;
    static constexpr int kEditRecoveryCode = 1109;
    static constexpr int kBtnRecoverPassword = 1110;
    static constexpr int kBtnReboot = 1035;
    static constexpr int kLblCrossSegment = 1005;
    static constexpr int kEditCrossStart = 1147;
    static constexpr int kEditCrossEnd = 1148;
    static constexpr int kBtnCrossSegment = 1121;

    explicit CLS_LanProbe(QWidget* parent = nullptr);
    ~CLS_LanProbe() override;

    void RefreshTexts(int languageFlag) override;
    void ApplyTexts() override;

    // Tells the library the network card, empties the list and builds it
    // again after a delay (with the progress dialog for ONVIF searches).
    void Refresh();
    // The delayed part of a refresh (page timer 1).
    void OnRefreshTimer();
    void BuildList();
    // The fields show the current row's device (mouse, keyboard or a ticked box).
    void FillFieldsFromRow(int row);
    void SelectAll();
    // The progress dialog was stopped: the pending build is dropped.
    void OnStopRequested();
    void Export();
    // "Enter IE": the first selected device's web page, for a dotted IPv4 address only.
    void OpenDeviceWebPage();

    void ModifyPort();
    void BatchModifyIp();
    void RebootDevice();
    void RecoverPassword();
    void SetCrossSegment();

    bool IsRefreshPending() const { return m_refreshTimer.isActive(); }
    int TypeFilter() const { return m_typeFilter; }
    CLS_StartBatchSet* ProgressDialog() const { return m_progress.get(); }
    const std::vector<DeviceRecord>& Snapshot() const { return m_snapshot; }
    // The record a row shows, or null.
    const DeviceRecord* RecordOfRow(int row) const;
    static QString EnterIeCaption();

    // Tests answer ARP themselves and shorten the batch's pauses; nothing
    // then leaves the machine.
    void SetAddressProbe(std::function<bool(const QString&)> probe) { m_addressInUse = std::move(probe); }
    void SetPause(std::function<void(int)> pause) { m_pause = std::move(pause); }
    void SetCrossSegmentSettleMs(int ms) { m_crossSegmentSettleMs = ms; }
    // How long an ONVIF camera may take to answer again after a change.
    void SetOnvifComebackMs(int ms) { m_onvifComebackMs = ms; }
    static constexpr int kOnvifComebackMs = 120000;

    // The library's operation-result callback (kind 0).
    static void OnOperationResult(void* record);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void AddOptionBar(QVBoxLayout* root);
    void AddDeviceList(QVBoxLayout* root);
    void AddDeviceFields(QVBoxLayout* root);
    void ConnectControls();
    void BuildList(const std::vector<DeviceRecord>& devices);
    void ClearList();
    void SetupBoxes();
    void SizeColumns(const QStringList& titles);
    void ShowContextMenu(const QPoint& position);
    void OnItemChanged(QTreeWidgetItem* item, int column);
    void OnPortTextChanged(QLineEdit* edit);
    void PutBackRefusedPort(QLineEdit* edit);
    // The one rule for which device a single-device button acts on: the
    // ticked row, or with no row ticked the highlighted one. The fields always
    // show that device; with several ticked, the first of them.
    int ActingRow() const;
    // The ONVIF camera among the checked rows (or the current one when none
    // is checked), or null.
    const DeviceRecord* CheckedOnvifCamera() const;
    // Asks for the camera's credentials (prefilled from the stored or
    // default ones), then logs in to it through the device door, changes its
    // network settings (none: reboots it) and says where it answers
    // afterwards.
    void ChangeOnvifCamera(const DeviceRecord& camera, std::vector<SettingChange> network);
    void ReportOnvifChange(const QString& address, const DeviceTarget& target,
                           const std::vector<SettingChange>& network);
    // Refills the fields when the acting device has changed; typed values stay
    // while it is the same device.
    void ShowActingDevice();
    // "IP (MAC)" of the device in the fields, for the confirmations.
    QString FieldsDevice() const;
    // "IP (MAC)" of every ticked row, in list order.
    QStringList CheckedDevices() const;
    void OnCrossSegmentStartChanged();
    void ShowOperationResult(const OperationResultInfo& result);
    int CheckedRowCount() const;
    bool RefuseUnlessOneChecked();
    void Note(const QString& text);
    QString FieldText(int id) const;
    QLabel* Label(int id);
    QLineEdit* Field(int id);
    QPushButton* Button(int id);

    CDataTipListCtrl* m_list = nullptr;
    QCheckBox* m_selectAllBox = nullptr;
    QCheckBox* m_onvifBox = nullptr;
    QComboBox* m_typeBox = nullptr;
    QComboBox* m_cardBox = nullptr;
    CIpAddressEdit* m_crossStart = nullptr;
    CIpAddressEdit* m_crossEnd = nullptr;
    QHash<int, QWidget*> m_controls;
    QHash<QLineEdit*, QString> m_lastIntegerText;
    QLineEdit* m_refusedPort = nullptr; // a refused port text waits to be put back

    std::vector<DeviceRecord> m_snapshot;
    int m_typeFilter = -1;
    bool m_selectingAll = false;
    const QTreeWidgetItem* m_fieldsItem = nullptr; // the row the fields were filled from
    ListSortState m_sortState;
    QTimer m_refreshTimer;
    std::unique_ptr<CLS_StartBatchSet> m_progress;

    std::function<bool(const QString&)> m_addressInUse;
    std::function<void(int)> m_pause;
    int m_crossSegmentSettleMs = 1000;
    int m_onvifComebackMs = kOnvifComebackMs;
    CredentialPrompter* m_credentialPrompter = nullptr;

    static std::mutex s_resultMutex;
    static CLS_LanProbe* s_resultPage;
};
