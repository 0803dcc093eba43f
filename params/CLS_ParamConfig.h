#pragma once

#include "common/CLS_BasePage.h"
#include "devices/DeviceEvents.h"
#include "devices/DeviceLogonRecord.h"
#include "devices/TempletParam.h"
#include "discovery/AddDeviceTarget.h"
#include "discovery/CredentialPrompter.h"
#include "discovery/DiscoveryEngine.h"
#include "params/CLS_PingWindow.h"

#include <QColor>
#include <QPointer>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class CLS_AddDevice;
class CLS_ProDevParamConfig;
class OnvifSettingsPage;
class QGroupBox;
class QMenu;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;

// The parameter configuration page: the devices found on the LAN as a tree
// of devices and their channels, login of one device at a time, live video
// of one channel, and the camera, channel, common and disk sub-pages in the
// frame on the right. Saves what the sub-pages show as a template, pings a
// device and starts the browser plug-in removal script.
//
// Notifications arrive on library threads; everything they change (tree,
// log, sub-pages) is done on the GUI thread.
class CLS_ParamConfig : public CLS_BasePage, public AddDeviceTarget {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 132;
    // Controls.
    static constexpr int kTreeDevices = 1036;
    static constexpr int kButtonCamera = 1028;
    static constexpr int kButtonChannel = 1029;
    static constexpr int kButtonCommon = 1012;
    static constexpr int kButtonSaveTemplate = 1030;
    static constexpr int kButtonNetworkTest = 1032;
    static constexpr int kButtonFormatDisk = 1031;
    static constexpr int kButtonCleanPlugin = 1033;
    static constexpr int kGroupSubPage = 1034;
    static constexpr int kGroupGeneral = 1037;
    static constexpr int kGroupTree = 1035;
    // Logs the current item's device in, or out when it is logged in.
    static constexpr int kButtonLogin = 1038;
    // Context menu commands.
    static constexpr int kCommandLogin = 32771;
    static constexpr int kCommandLogout = 32772;
    static constexpr int kCommandConnectVideo = 32777;
    static constexpr int kCommandDisconnectVideo = 32778;
    static constexpr int kCommandAddDevice = 32780;
    // Tree item states besides the library's logon states.
    static constexpr int kStateLoggedIn = DeviceEvents::kLoggedIn;
    static constexpr int kStateLoggingIn = DeviceEvents::kLoggingIn;
    static constexpr int kStateLoginFailed = DeviceEvents::kLoginFailed;
    static constexpr int kStateNotLoggedIn = DeviceEvents::kNotLoggedIn;
    static constexpr int kStateVideo = DeviceEvents::kVideoOpen;
    static constexpr int kStateIdleChannel = DeviceEvents::kIdleChannel;
    static constexpr int kRefreshDelayMs = 600;
    static constexpr int kOnvifDeviceType = DeviceEvents::kOnvifDeviceType;
    static constexpr int kAddedDevicePort = 3000;
    // Tree item data: the item's DeviceRecord and its logon state; true on
    // a device of ours that also answers ONVIF.
    static constexpr int kRecordRole = Qt::UserRole + 1;
    static constexpr int kStateRole = Qt::UserRole + 2;
    static constexpr int kAlsoOnvifRole = Qt::UserRole + 3;

    enum SubPage { kCameraSubPage = 0, kChannelSubPage = 1, kCommonSubPage = 2 };

    explicit CLS_ParamConfig(QWidget* parent = nullptr);
    ~CLS_ParamConfig() override;

    void OnDeviceNotice(const DeviceEvents::Notice& notice) override;
    void OnParamChanged(int sessionId, int channel, int paramType, void* data) override;
    void RefreshTexts(int languageFlag) override;
    void ApplyTexts() override;
    // A device added by hand (the add device dialog's message).
    void OnDeviceAdded(std::unique_ptr<UpgradeTask> task) override;

    // The delayed part of showing the page: the tree from the registry.
    void OnRefreshTimer();
    bool IsRefreshPending() const { return m_refreshTimer.isActive(); }

    // Context menu commands on the selected item.
    void Login();
    void Logout();
    void ConnectVideo();
    void DisconnectVideo();
    void AddDevice();
    // The popup of the context menu for an item (null: not on an item), with
    // only the commands that apply to the item's state shown.
    QMenu* PopupFor(QTreeWidgetItem* item) const;
    // A double-click logs a device in and connects a channel's video.
    void OnItemDoubleClicked(QTreeWidgetItem* item);
    // The login button: logs the current item's device in or out.
    void LoginOrLogout();

    void ShowSubPage(int index);
    void ShowCameraSubPage();
    void ShowChannelSubPage();
    void ShowCommonSubPage();
    void ShowDiskSubPage();
    void SaveTemplateFile();
    void NetworkTest();
    void CleanPlugin();

    QTreeWidget* Tree() const { return m_tree; }
    static DeviceRecord* RecordOf(const QTreeWidgetItem* item);
    static bool IsOnvif(const DeviceRecord* record);
    // The text colour of a logon state; invalid for the tree's own colour.
    static QColor StateColour(int state);
    CLS_ProDevParamConfig* CameraSubPage() const { return m_cameraPage; }
    CLS_BasePage* CurrentSubPage() const { return m_currentSubPage.load(); }
    OnvifSettingsPage* OnvifCameraSubPage() const { return m_onvifCamera; }
    OnvifSettingsPage* OnvifChannelSubPage() const { return m_onvifChannel; }
    OnvifSettingsPage* OnvifCommonSubPage() const { return m_onvifCommon; }
    int SubPageIndex() const { return m_subPageIndex; }
    const DeviceLogonRecord& ActiveLogin() const { return m_activeLogin; }
    CLS_PingWindow* LastPingWindow() const { return m_pingWindow; }

    // Fills the channel or common section of a template record.
    using ChannelFiller = std::function<void(tChannelParam&)>;
    using CommonFiller = std::function<void(tComParam&)>;
    // Tests place stand-ins for the channel, common and disk sub-pages.
    void InstallSubPagesForTest(CLS_BasePage* channel, CLS_BasePage* common, CLS_BasePage* disk,
                                ChannelFiller fillChannel, CommonFiller fillCommon);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void BuildControls();
    void CreateSubPages();
    void PlaceSubPage(CLS_BasePage* page);
    void BuildMenus();
    void ShowContextMenu(const QPoint& position);
    void ShowLoginState();
    QTreeWidgetItem* CurrentDeviceItem() const;
    void StartRefresh();
    void LogoffAll();
    void ClearTree();
    void AddDeviceToTree(DeviceRecord* record);
    void SetItemState(QTreeWidgetItem* item, int state);
    void ResetChannelLabel(QTreeWidgetItem* child);
    QTreeWidgetItem* FindDeviceItem(int logonId) const;
    void OnDisconnectNotify(int logonId, int detail);
    // reason: why a failed login was refused (the parameter of code 7).
    void OnLogonNotify(int logonId, int detail, int reason);
    void LoginItem(QTreeWidgetItem* item);
    // An ONVIF camera's profiles become its channels once it is logged in.
    void AddOnvifChannels(QTreeWidgetItem* item);
    void ForgetOnvifDevice();
    void ShowDeviceKindControls();
    void OnDigitalChannelNotify(unsigned textId);
    QString ReadChannelName(int logonId, int channel) const;
    QString ActiveLoginName() const;
    void SwitchTo(CLS_BasePage* page, int index);
    QPushButton* Button(int id);

    QTreeWidget* m_tree = nullptr;
    QGroupBox* m_treeGroup = nullptr;
    QPushButton* m_loginButton = nullptr;
    QGroupBox* m_subPageGroup = nullptr;
    QGroupBox* m_generalGroup = nullptr;
    QVBoxLayout* m_subPageLayout = nullptr;
    std::vector<QPushButton*> m_buttons;
    std::unique_ptr<QMenu> m_deviceMenu;
    std::unique_ptr<QMenu> m_channelMenu;
    std::unique_ptr<QMenu> m_spaceMenu;

    CLS_ProDevParamConfig* m_cameraPage = nullptr;
    CLS_BasePage* m_channelPage = nullptr;
    CLS_BasePage* m_commonPage = nullptr;
    CLS_BasePage* m_diskPage = nullptr;
    OnvifSettingsPage* m_onvifCamera = nullptr;
    OnvifSettingsPage* m_onvifChannel = nullptr;
    OnvifSettingsPage* m_onvifCommon = nullptr;
    ChannelFiller m_fillChannel;
    CommonFiller m_fillCommon;
    std::atomic<CLS_BasePage*> m_currentSubPage{nullptr};
    int m_subPageIndex = -1;

    DeviceLogonRecord m_activeLogin{};
    QString m_activeMac; // of the device of m_activeLogin
    bool m_activeOnvif = false;
    // Every record an item points at: the registry copy, the channels and
    // the devices added by hand; freed with the tree.
    std::vector<std::unique_ptr<DeviceRecord>> m_records;
    QTimer m_refreshTimer;
    std::unique_ptr<CLS_AddDevice> m_addDevice;
    QPointer<CLS_PingWindow> m_pingWindow;
    CredentialPrompter* m_credentialPrompter = nullptr;
};
