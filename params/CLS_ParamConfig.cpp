/*
 * Shows the devices from the discovery registry as a tree, logs one of them in, connects a
 * channel's video and hosts the sub-pages that edit its parameters. Each tree item carries a raw
 * pointer to a DeviceRecord owned by m_records. Top-level items are devices (itemKind 0) and their
 * children are channels (itemKind 1). Device notices come in on a library thread: OnDeviceNotice
 * forwards them to the sub-page shown and posts tree changes to the GUI thread, where SetItemState
 * recolours the row and hands the active session to the sub-pages. m_activeOnvif decides whether
 * the three ONVIF pages or the device's own pages are shown. Showing the page refreshes the tree
 * after a delay, and hiding it logs off every device.
 */
#include "params/CLS_ParamConfig.h"

#include "net/TextCopy.h"
#include "batch/TemplateFile.h"
#include "common/CommonFun.h"
#include "common/CommonUiFun.h"
#include "common/GuiDispatch.h"
#include "common/LanguageManager.h"
#include "common/OperationLog.h"
#include "common/Prompt.h"
#include "common/StateMark.h"
#include "devices/DeviceAccess.h"
#include "discovery/CLS_AddDevice.h"
#include "discovery/DeviceAddressing.h"
#include "discovery/DeviceListRows.h"
#include "params/CLS_ChnParamConfig.h"
#include "params/CLS_DlgComParamConfig.h"
#include "params/CLS_FormatDisk.h"
#include "params/CLS_PingWindow.h"
#include "params/CLS_ProDevParamConfig.h"
#include "params/OnvifSettingRules.h"
#include "params/OnvifSettingsPage.h"

#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QShowEvent>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <cerrno>
#include <cstring>
#include <set>

namespace {

// Ids of the page's texts, each looked up with GetText.
constexpr unsigned kTextCameraConfig = 126;
constexpr unsigned kTextChannelConfig = 127;
constexpr unsigned kTextCommonConfig = 116;
constexpr unsigned kTextSaveTemplate = 128;
constexpr unsigned kTextNetworkTest = 130;
constexpr unsigned kTextFormatDisk = 131;
constexpr unsigned kTextCleanPlugin = 132;
constexpr unsigned kTextRelatedParameter = 271;
constexpr unsigned kTextGeneralSetup = 129;
constexpr unsigned kTextChannel = 178;
constexpr unsigned kTextLogoutFirst = 234;
constexpr unsigned kTextDeviceLogout = 256;
constexpr unsigned kTextDeviceLogin = 257;
constexpr unsigned kTextVideoConnect = 249;
constexpr unsigned kTextPlay = 209;
constexpr unsigned kTextDigitalDisabled = 233;
constexpr unsigned kTextDigitalDisconnected = 296;
constexpr unsigned kTextIpConflict = 286;
constexpr unsigned kTextNote = 40032;
constexpr unsigned kTextSaveToTemplate = 105;
constexpr unsigned kTextSaveTemplateQuestion = 40102;
constexpr unsigned kTextTemplateFilter = 133;
constexpr unsigned kTextNetworkTestLog = 154;
constexpr unsigned kTextCleanPluginCaption = 40072;
constexpr unsigned kTextCloseBrowserFirst = 40071;
constexpr unsigned kTextPluginScript = 237;
constexpr unsigned kTextPluginNoteCaption = 226;
constexpr unsigned kTextInThePath = 238;
constexpr unsigned kTextAddPluginScript = 239;
constexpr unsigned kTextLogin = 40098;
constexpr unsigned kTextLogout = 40099;
constexpr unsigned kTextAddDevice = 283;
constexpr unsigned kTextConnectVideo = 41100;
constexpr unsigned kTextDisconnectVideo = 41101;
constexpr unsigned kTextDeviceTree = 41103;
constexpr unsigned kTextLoginButtonTip = 48019;
constexpr unsigned kTextAlsoOnvif = 41239;
constexpr unsigned kTextOnvifDevice = 41240;

QString ChannelLabel(int channel)
{
    // Channels are numbered from 0. Channel 3 gives the channel text followed by "3".
    return GetText(kTextChannel) + QString::number(channel);
}

// Text from a fixed array that may lack its terminator.
QString FixedText(const char* text, std::size_t size)
{
    // strnlen stops at the first NUL or at size, whichever comes first. A full array with no
    // terminator is therefore read only within its bounds.
    return QString::fromUtf8(text, static_cast<qsizetype>(strnlen(text, size)));
}

// "Config File(*.json)|AllFiles(*.*)|*.*||": the file dialog's filters are
// the parts that name their patterns in brackets.
QString FileDialogFilter(const QString& text)
{
    // For "Config File(*.json)|AllFiles(*.*)|*.*||", the split gives three parts. "*.*" has no
    // bracket and is dropped, so the result is "Config File(*.json);;AllFiles(*.*)".
    QStringList filters;
    for (const QString& part : text.split(u'|', Qt::SkipEmptyParts)) {
        if (part.contains(u'('))
            filters << part;
    }
    return filters.join(QStringLiteral(";;"));
}

} // namespace

CLS_ParamConfig::CLS_ParamConfig(QWidget* parent) : CLS_BasePage(kTemplateId, parent)
{
    // The page's object name is its template id as text.
    setObjectName(QString::number(kTemplateId));
    m_credentialPrompter = new CredentialPrompter(this);
    // Single-shot: each StartRefresh restarts the delay, and a refresh runs only once it has
    // passed.
    m_refreshTimer.setSingleShot(true);
    m_refreshTimer.setInterval(kRefreshDelayMs);
    connect(&m_refreshTimer, &QTimer::timeout, this, &CLS_ParamConfig::OnRefreshTimer);
    // The controls come before CreateSubPages, which places the pages in m_subPageGroup and its
    // layout.
    BuildControls();
    ApplyTexts();
    m_addDevice = std::make_unique<CLS_AddDevice>(this);
    m_addDevice->SetTargetWindow(this);
    CreateSubPages();
}

// Defined here, where CLS_AddDevice is a complete type, as its unique_ptr member needs it to
// delete the dialog.
CLS_ParamConfig::~CLS_ParamConfig() = default;

QPushButton* CLS_ParamConfig::Button(int id)
{
    auto* button = new QPushButton(this);
    // The id lets FindControl find the button again, both for its action in BuildControls and for
    // its caption in ApplyTexts.
    SetControlId(button, id);
    button->setAutoDefault(false);
    m_buttons.push_back(button);
    return button;
}

void CLS_ParamConfig::BuildControls()
{
    m_treeGroup = new QGroupBox(this);
    SetControlId(m_treeGroup, kGroupTree);
    m_tree = new QTreeWidget(m_treeGroup);
    SetControlId(m_tree, kTreeDevices);
    m_tree->setHeaderHidden(true);
    m_tree->setRootIsDecorated(true);
    // The menu depends on the row under the cursor, so ShowContextMenu builds it and not Qt.
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tree->setMinimumWidth(180);
    m_loginButton = new QPushButton(m_treeGroup);
    SetControlId(m_loginButton, kButtonLogin);
    m_loginButton->setAutoDefault(false);
    auto* treeLayout = new QVBoxLayout(m_treeGroup);
    treeLayout->addWidget(m_tree);
    treeLayout->addWidget(m_loginButton);
    connect(m_tree, &QTreeWidget::customContextMenuRequested, this, &CLS_ParamConfig::ShowContextMenu);
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, &CLS_ParamConfig::OnItemDoubleClicked);
    connect(m_loginButton, &QPushButton::clicked, this, &CLS_ParamConfig::LoginOrLogout);
    // The button follows the current item and its state (kept in the item's data).
    connect(m_tree, &QTreeWidget::currentItemChanged, this, &CLS_ParamConfig::ShowLoginState);
    // Every setData from SetItemState changes the model, so the login button follows state changes
    // even when the current item stays the same.
    connect(m_tree->model(), &QAbstractItemModel::dataChanged, this, &CLS_ParamConfig::ShowLoginState);

    auto* buttons = new QHBoxLayout;
    for (int id : {kButtonCamera, kButtonChannel, kButtonCommon, kButtonSaveTemplate})
        buttons->addWidget(Button(id));
    buttons->addStretch(1);
    m_generalGroup = new QGroupBox(this);
    SetControlId(m_generalGroup, kGroupGeneral);
    auto* general = new QHBoxLayout(m_generalGroup);
    for (int id : {kButtonNetworkTest, kButtonFormatDisk, kButtonCleanPlugin})
        general->addWidget(Button(id));

    m_subPageGroup = new QGroupBox(this);
    SetControlId(m_subPageGroup, kGroupSubPage);
    m_subPageLayout = new QVBoxLayout(m_subPageGroup);
    m_subPageLayout->setContentsMargins(5, 5, 5, 5);

    // The general buttons sit in their own group at the end of the top row, after the stretch.
    buttons->addWidget(m_generalGroup);
    auto* right = new QVBoxLayout;
    right->addLayout(buttons);
    right->addWidget(m_subPageGroup, 1);
    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(6, 6, 6, 6);
    // The tree takes one part of the width and the button row and sub-page area take four.
    root->addWidget(m_treeGroup, 1);
    root->addLayout(right, 4);

    // Each id here must match one given to Button above, because the button is found by that id to
    // connect it.
    const std::pair<int, void (CLS_ParamConfig::*)()> actions[] = {
        {kButtonCamera, &CLS_ParamConfig::ShowCameraSubPage}, {kButtonChannel, &CLS_ParamConfig::ShowChannelSubPage},
        {kButtonCommon, &CLS_ParamConfig::ShowCommonSubPage}, {kButtonSaveTemplate, &CLS_ParamConfig::SaveTemplateFile},
        {kButtonNetworkTest, &CLS_ParamConfig::NetworkTest},  {kButtonFormatDisk, &CLS_ParamConfig::ShowDiskSubPage},
        {kButtonCleanPlugin, &CLS_ParamConfig::CleanPlugin},
    };
    for (const auto& [id, action] : actions)
        connect(FindControl<QPushButton>(this, id), &QPushButton::clicked, this, action);
}

void CLS_ParamConfig::CreateSubPages()
{
    m_cameraPage = new CLS_ProDevParamConfig(m_subPageGroup);
    // The camera page is placed first in the sub-page layout.
    PlaceSubPage(m_cameraPage);
    m_channelPage = new CLS_ChnParamConfig(m_subPageGroup);
    m_commonPage = new CLS_DlgComParamConfig(m_subPageGroup);
    m_diskPage = new CLS_FormatDisk(m_subPageGroup);
    for (CLS_BasePage* page : {m_channelPage, m_commonPage, m_diskPage})
        PlaceSubPage(page);
    m_onvifCamera = new OnvifSettingsPage(OnvifSettingsPage::Kind::Camera, m_subPageGroup);
    m_onvifChannel = new OnvifSettingsPage(OnvifSettingsPage::Kind::Channel, m_subPageGroup);
    m_onvifCommon = new OnvifSettingsPage(OnvifSettingsPage::Kind::Common, m_subPageGroup);
    for (CLS_BasePage* page : {m_onvifCamera, m_onvifChannel, m_onvifCommon})
        PlaceSubPage(page);
    // The casts hold because both pages were just created with these types. The fillers capture
    // the typed pages, so SaveTemplateFile can fill its sections through the base-typed slots.
    auto* channel = static_cast<CLS_ChnParamConfig*>(m_channelPage);
    auto* common = static_cast<CLS_DlgComParamConfig*>(m_commonPage);
    m_fillChannel = [channel](tChannelParam& section) { channel->FillChannelTemplate(section); };
    m_fillCommon = [common](tComParam& section) { common->FillCommonTemplate(section); };
}

void CLS_ParamConfig::PlaceSubPage(CLS_BasePage* page)
{
    // A null page is skipped, so InstallSubPagesForTest may leave slots empty.
    if (!page)
        return;
    page->setParent(m_subPageGroup);
    // Every page starts hidden; only SwitchTo shows one.
    page->hide();
    m_subPageLayout->addWidget(page);
}

void CLS_ParamConfig::InstallSubPagesForTest(CLS_BasePage* channel, CLS_BasePage* common, CLS_BasePage* disk,
                                             ChannelFiller fillChannel, CommonFiller fillCommon)
{
    // Replaces the three slots and the fillers at once, so SaveTemplateFile uses the given fillers
    // for the given pages.
    m_channelPage = channel;
    m_commonPage = common;
    m_diskPage = disk;
    for (CLS_BasePage* page : {channel, common, disk})
        PlaceSubPage(page);
    m_fillChannel = std::move(fillChannel);
    m_fillCommon = std::move(fillCommon);
}

void CLS_ParamConfig::ApplyTexts()
{
    const std::pair<int, unsigned> captions[] = {
        {kButtonCamera, kTextCameraConfig},     {kButtonChannel, kTextChannelConfig},
        {kButtonCommon, kTextCommonConfig},     {kButtonSaveTemplate, kTextSaveTemplate},
        {kButtonNetworkTest, kTextNetworkTest}, {kButtonFormatDisk, kTextFormatDisk},
        {kButtonCleanPlugin, kTextCleanPlugin},
    };
    for (const auto& [id, text] : captions)
        FindControl<QPushButton>(this, id)->setText(GetText(text));
    m_subPageGroup->setTitle(GetText(kTextRelatedParameter));
    m_generalGroup->setTitle(GetText(kTextGeneralSetup));
    m_tree->setAccessibleName(GetText(kTextDeviceTree));
    m_loginButton->setToolTip(GetText(kTextLoginButtonTip));
    // The menus are built again, so their actions take the new language; each new menu replaces
    // the old one.
    BuildMenus();
    // Sets the login button's caption in the new language.
    ShowLoginState();
}

void CLS_ParamConfig::BuildMenus()
{
    // Each action carries its command id in its data, and a single handler dispatches on it. Any
    // id not listed in the switch, kCommandAddDevice among them, opens the add-device dialog.
    auto menu = [this](std::initializer_list<std::pair<int, unsigned>> commands) {
        auto popup = std::make_unique<QMenu>(this);
        for (const auto& [command, text] : commands)
            popup->addAction(GetText(text))->setData(command);
        connect(popup.get(), &QMenu::triggered, this, [this](QAction* action) {
            switch (action->data().toInt()) {
            case kCommandLogin:
                return Login();
            case kCommandLogout:
                return Logout();
            case kCommandConnectVideo:
                return ConnectVideo();
            case kCommandDisconnectVideo:
                return DisconnectVideo();
            default:
                return AddDevice();
            }
        });
        // The menu is both owned by the returned unique_ptr and parented to the page.
        return popup;
    };
    m_deviceMenu = menu({{kCommandLogin, kTextLogin}, {kCommandLogout, kTextLogout}});
    m_channelMenu = menu({{kCommandConnectVideo, kTextConnectVideo}, {kCommandDisconnectVideo, kTextDisconnectVideo}});
    m_spaceMenu = menu({{kCommandAddDevice, kTextAddDevice}});
}

QMenu* CLS_ParamConfig::PopupFor(QTreeWidgetItem* item) const
{
    // A click on empty space gets the add-device menu.
    if (!item)
        return m_spaceMenu.get();
    const DeviceRecord* record = RecordOf(item);
    if (!record)
        return nullptr;
    const int state = record->work.logonState;
    QMenu* popup = nullptr;
    // Only devices (kind 0) and channels (kind 1) have a menu; any other kind gets none.
    switch (record->work.itemKind) {
    case 0:
        popup = m_deviceMenu.get();
        break;
    case 1:
        popup = m_channelMenu.get();
        break;
    default:
        return nullptr;
    }
    const DeviceRecord* device = RecordOf(item->parent());
    const bool deviceIn = device && device->work.logonState == kStateLoggedIn;
    // The menus are shared by all rows, so each action's visibility is set again for every popup.
    // A logged-in device shows only Logout, and a device still logging in shows Login greyed out.
    for (QAction* action : popup->actions()) {
        switch (action->data().toInt()) {
        case kCommandLogin:
            action->setVisible(state != kStateLoggedIn);
            action->setEnabled(state != kStateLoggingIn);
            break;
        case kCommandLogout:
            action->setVisible(state == kStateLoggedIn);
            break;
        case kCommandConnectVideo:
            action->setVisible(state != kStateVideo);
            // A channel can connect its video only while its parent device is logged in.
            action->setEnabled(deviceIn);
            break;
        case kCommandDisconnectVideo:
            action->setVisible(state == kStateVideo);
            break;
        default:
            break;
        }
    }
    return popup;
}

QTreeWidgetItem* CLS_ParamConfig::CurrentDeviceItem() const
{
    QTreeWidgetItem* item = m_tree->currentItem();
    // Walks up from a selected channel to its device row, which is the top-level item.
    while (item && item->parent())
        item = item->parent();
    return RecordOf(item) ? item : nullptr;
}

void CLS_ParamConfig::ShowLoginState()
{
    const DeviceRecord* device = RecordOf(CurrentDeviceItem());
    const int state = device ? device->work.logonState : kStateNotLoggedIn;
    m_loginButton->setText(GetText(state == kStateLoggedIn ? kTextLogout : kTextLogin));
    // The button is greyed out with no device or during a login, so a second login cannot start
    // while one is under way.
    m_loginButton->setEnabled(device && state != kStateLoggingIn);
}

void CLS_ParamConfig::LoginOrLogout()
{
    QTreeWidgetItem* device = CurrentDeviceItem();
    const DeviceRecord* record = RecordOf(device);
    if (!record)
        return;
    // Login and Logout act on the current item, so the device row is made current even when one of
    // its channels was selected.
    m_tree->setCurrentItem(device);
    if (record->work.logonState == kStateLoggedIn)
        Logout();
    else
        Login();
    ShowLoginState();
}

void CLS_ParamConfig::OnItemDoubleClicked(QTreeWidgetItem* item)
{
    const DeviceRecord* record = RecordOf(item);
    if (!record)
        return;
    m_tree->setCurrentItem(item);
    // A device that is not logged in and not logging in is logged in, and a channel not already
    // playing is connected. A logged-in device does nothing on double-click.
    if (record->work.itemKind == 0 && record->work.logonState != kStateLoggedIn &&
        record->work.logonState != kStateLoggingIn)
        Login();
    else if (record->work.itemKind == 1 && record->work.logonState != kStateVideo)
        ConnectVideo();
    ShowLoginState();
}

void CLS_ParamConfig::ShowContextMenu(const QPoint& position)
{
    QTreeWidgetItem* item = m_tree->itemAt(position);
    // The clicked row becomes current because the menu's commands act on the current item.
    if (item)
        m_tree->setCurrentItem(item);
    if (QMenu* popup = PopupFor(item))
        popup->popup(m_tree->viewport()->mapToGlobal(position));
}

void CLS_ParamConfig::RefreshTexts(int languageFlag)
{
    ApplyTexts();
    // Only the sub-page being shown is told of the language change.
    if (CLS_BasePage* current = m_currentSubPage.load())
        current->RefreshTexts(languageFlag);
}

void CLS_ParamConfig::showEvent(QShowEvent* event)
{
    CLS_BasePage::showEvent(event);
    // A restored main window is no visit to the page.
    if (event->spontaneous())
        return;
    // The refresh runs after the timer's delay; the sub-page shown last is shown again at once.
    StartRefresh();
    ShowSubPage(m_subPageIndex);
}

void CLS_ParamConfig::hideEvent(QHideEvent* event)
{
    CLS_BasePage::hideEvent(event);
    // A minimised main window keeps its devices logged in.
    if (event->spontaneous())
        return;
    // LogoffAll clears the ONVIF flag, so ShowSubPage picks the device's own page for the stored
    // index.
    LogoffAll();
    ShowSubPage(m_subPageIndex);
}

// No notice window while the tree waits for the registry: the progress
// window disables the main window, which would block switching pages for
// every visit.
void CLS_ParamConfig::StartRefresh()
{
    // A show within the delay of another restarts the timer, so the two visits cause a single
    // refresh.
    m_refreshTimer.start();
}

void CLS_ParamConfig::OnRefreshTimer()
{
    m_refreshTimer.stop();
    // The old records are freed here, so every pointer held by an item from before is gone; the
    // tree is built again from a new registry copy.
    ClearTree();
    const std::vector<DeviceRecord> snapshot = DiscoveryEngine::Instance().CopyAllDevices();
    // A device that answers both our discovery and ONVIF stays two records
    // in the registry but one row here, driven by our own protocol.
    std::set<QString> onvifMacs;
    // The first pass gathers the MACs that have an ONVIF record and the second the MACs that have
    // an own record.
    for (const DeviceRecord& record : snapshot) {
        const QString mac = NormalisedMac(TextOf(record.info.mac));
        if (IsOnvif(&record) && !mac.isEmpty())
            onvifMacs.insert(mac);
    }
    std::set<QString> ourMacs;
    for (const DeviceRecord& record : snapshot) {
        if (!IsOnvif(&record))
            ourMacs.insert(NormalisedMac(TextOf(record.info.mac)));
    }
    // For a MAC with both records, the ONVIF one is skipped and the own row is marked. For
    // example, MAC A with records {own A, ONVIF A} gives one row, whose tooltip also names ONVIF.
    for (const DeviceRecord& record : snapshot) {
        const QString mac = NormalisedMac(TextOf(record.info.mac));
        if (IsOnvif(&record) && ourMacs.contains(mac))
            continue;
        AddDeviceToTree(m_records.emplace_back(std::make_unique<DeviceRecord>(record)).get());
        if (!IsOnvif(&record) && onvifMacs.contains(mac)) {
            // The row just added is the last top-level item.
            QTreeWidgetItem* item = m_tree->topLevelItem(m_tree->topLevelItemCount() - 1);
            item->setData(0, kAlsoOnvifRole, true);
            // Called again so that the tooltip picks up the ONVIF mark.
            SetItemState(item, record.work.logonState);
        }
    }
}

void CLS_ParamConfig::ClearTree()
{
    // The tree is cleared before the records its items point to are freed.
    m_tree->clear();
    m_records.clear();
}

void CLS_ParamConfig::LogoffAll()
{
    // The camera sub-page must not keep reading a device that is logged off
    // (each visit would log failed reads) nor keep its video connection. The
    // video stops first: logging off ends the login's streams in the
    // library, after which the connection could no longer be stopped and
    // the area would keep the last picture.
    if (m_cameraPage) {
        m_cameraPage->StopVideo();
        m_cameraPage->ClearCameraControls();
        m_cameraPage->ForgetDevice();
    }
    ForgetOnvifDevice();
    // Only logged-in top-level devices get a logoff. Channels share their device's login and are
    // not logged off themselves.
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = m_tree->topLevelItem(i);
        DeviceRecord* record = RecordOf(item);
        if (record && record->work.logonState == kStateLoggedIn) {
            DeviceAccess::Instance().LogoffDevice(record->work.logonId);
            SetItemState(item, kStateNotLoggedIn);
        }
    }
    // The tree stays empty until the next visit's refresh.
    ClearTree();
}

DeviceRecord* CLS_ParamConfig::RecordOf(const QTreeWidgetItem* item)
{
    // An item without a pointer in kRecordRole gives 0, and so a null record.
    return item ? reinterpret_cast<DeviceRecord*>(item->data(0, kRecordRole).value<quintptr>()) : nullptr;
}

bool CLS_ParamConfig::IsOnvif(const DeviceRecord* record)
{
    // Tolerates null, so callers may pass the result of RecordOf as it is.
    return record && record->info.deviceType == kOnvifDeviceType;
}

void CLS_ParamConfig::AddDeviceToTree(DeviceRecord* record)
{
    // The address array may fill its whole size with no terminator, so its length is bounded.
    const QString ip = FixedText(record->info.ip, sizeof record->info.ip);
    auto* item = new QTreeWidgetItem(m_tree, {IsOnvif(record) ? GetText(kTextOnvifDevice).arg(ip) : ip});
    DeviceLogonRecord& work = record->work;
    // A new row always starts not logged in, with no session (logonId -1), as a device item.
    work.logonState = kStateNotLoggedIn;
    // The whole address array is copied, terminator or not.
    std::memcpy(work.ip, record->info.ip, sizeof work.ip);
    // The user name only: the password stays in the credential store.
    CopyTextCut(work.userName,
                CredentialStore::Instance().For(DeviceListRows::CredentialKey(*record)).userName.toUtf8());
    // An ONVIF camera is reached through its web port.
    work.port = IsOnvif(record) ? record->info.httpPort : record->info.servicePort;
    work.logonId = -1;
    work.itemKind = 0;
    record->rowIndex = 0;
    // The item keeps only the record's address. The record stays in place because m_records holds
    // unique_ptrs, so the vector's growth does not move it.
    item->setData(0, kRecordRole, QVariant::fromValue(reinterpret_cast<quintptr>(record)));
    item->setData(0, kStateRole, work.logonState);
    // An ONVIF camera's channels are its profiles, known after login.
    const int channels = IsOnvif(record) ? 0 : record->info.channelCount;
    for (int channel = 0; channel < channels; ++channel) {
        auto* child = new QTreeWidgetItem(item, {ChannelLabel(channel)});
        // Each channel gets its own copy of the device record, with the channel's index, the
        // channel kind and the idle state.
        DeviceRecord* channelRecord = m_records.emplace_back(std::make_unique<DeviceRecord>(*record)).get();
        channelRecord->work.channel = channel;
        channelRecord->rowIndex = 0;
        channelRecord->work.itemKind = 1;
        channelRecord->work.logonState = kStateIdleChannel;
        child->setData(0, kRecordRole, QVariant::fromValue(reinterpret_cast<quintptr>(channelRecord)));
        child->setData(0, kStateRole, kStateIdleChannel);
    }
}

QColor CLS_ParamConfig::StateColour(int state)
{
    // StateColour may return an invalid colour; SetItemState then clears the foreground so the
    // tree's own colour is used.
    return ToneQColor(DeviceEvents::LookOfState(state).tone);
}

void CLS_ParamConfig::SetItemState(QTreeWidgetItem* item, int state)
{
    DeviceRecord* record = RecordOf(item);
    if (!record)
        return;
    DeviceLogonRecord& work = record->work;
    // Only a login or a playing channel makes a session active. Its copy, MAC and ONVIF flag are
    // what ActiveLoginName, the disk page and the channel page use later.
    const bool active = state == kStateLoggedIn || state == kStateVideo;
    if (active) {
        m_activeLogin = work;
        m_activeMac = TextOf(record->info.mac);
        m_activeOnvif = IsOnvif(record);
    }
    // Dropping the logon id makes FindDeviceItem stop matching this row once the device is logged
    // out.
    if (state == kStateNotLoggedIn)
        work.logonId = -1;
    work.logonState = state;
    // The sub-pages get the record's own work, not the m_activeLogin copy. An ONVIF session goes
    // to the ONVIF channel and common pages, and any other to the device's own channel, common and
    // disk pages.
    if (active && m_activeOnvif) {
        for (OnvifSettingsPage* page : {m_onvifChannel, m_onvifCommon})
            page->SetDeviceSession(&work);
    } else if (active) {
        for (CLS_BasePage* page : {m_channelPage, m_commonPage, m_diskPage}) {
            if (page)
                page->SetDeviceSession(&work);
        }
    }
    if (active)
        ShowDeviceKindControls();
    // The colour follows the state: the tree's own colour for an idle channel.
    item->setData(0, kStateRole, state);
    const QColor colour = StateColour(state);
    item->setData(0, Qt::ForegroundRole, colour.isValid() ? QVariant(colour) : QVariant());
    // The mark and the state's words stay when the row is selected.
    const unsigned textId = DeviceEvents::LookOfState(state).textId;
    item->setIcon(0, StateMarkIcon(state));
    QStringList tip;
    if (textId)
        tip << GetText(textId);
    if (item->data(0, kAlsoOnvifRole).toBool())
        tip << GetText(kTextAlsoOnvif);
    item->setToolTip(0, tip.join(u'\n'));
}

// An ONVIF camera has no disks nor our template records: those buttons go.
void CLS_ParamConfig::ShowDeviceKindControls()
{
    // The disk button is hidden, while the template button is only greyed out.
    FindControl<QPushButton>(this, kButtonFormatDisk)->setVisible(!m_activeOnvif);
    FindControl<QPushButton>(this, kButtonSaveTemplate)->setEnabled(!m_activeOnvif);
}

void CLS_ParamConfig::ResetChannelLabel(QTreeWidgetItem* child)
{
    DeviceRecord* record = RecordOf(child);
    if (!record)
        return;
    const QString label = ChannelLabel(record->work.channel);
    child->setText(0, label);
    // The stored item text is reset as well as the shown label, so both show the default channel
    // label again.
    CopyTextCut(record->work.itemText, label.toUtf8());
}

QString CLS_ParamConfig::ActiveLoginName() const
{
    // The address of the last session made active, which is not always the current row.
    return FixedText(m_activeLogin.ip, sizeof m_activeLogin.ip);
}

void CLS_ParamConfig::Login()
{
    LoginItem(m_tree->currentItem());
}

void CLS_ParamConfig::LoginItem(QTreeWidgetItem* item)
{
    DeviceRecord* record = RecordOf(item);
    if (!record)
        return;
    // Only one device may be logged in at a time. Any logged-in top-level row blocks a new login
    // with a warning.
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        const DeviceRecord* device = RecordOf(m_tree->topLevelItem(i));
        if (device && device->work.logonState == kStateLoggedIn) {
            Prompt::Message(this, GetText(kTextLogoutFirst), GetText(kTextNote), QMessageBox::Warning);
            return;
        }
    }
    DeviceLogonRecord& work = record->work;
    const DeviceCredential credential = CredentialStore::Instance().For(DeviceListRows::CredentialKey(*record));
    // A credential longer than the device fields allow is refused with the text TooLongTextId
    // names.
    if (const unsigned tooLong = credential.TooLongTextId()) {
        Prompt::Message(this, GetText(tooLong), GetText(kTextNote), QMessageBox::Warning);
        return;
    }
    if (IsOnvif(record)) {
        const DeviceTarget target{FixedText(work.ip, sizeof work.ip),
                                  work.port,
                                  credential.userName,
                                  credential.password,
                                  ProtocolKind::Onvif,
                                  {}};
        // An ONVIF login stores its session id and returns. Its result comes back through
        // OnLogonNotify; only a negative id is logged here as a failure.
        work.logonId = DeviceAccess::Instance().Logon(target);
        if (work.logonId < 0)
            WriteLogEntry(kLogFail, FixedText(work.ip, sizeof work.ip), GetText(kTextDeviceLogin), errno);
        return;
    }
    work.logonId = DeviceAccess::Instance().LogonDevice(work, credential);
    // The state is set here only for a login that is already complete; any other state is left for
    // OnLogonNotify.
    if (DeviceAccess::Instance().LogonStatus(work.logonId) == kStateLoggedIn)
        work.logonState = kStateLoggedIn;
}

void CLS_ParamConfig::Logout()
{
    QTreeWidgetItem* item = m_tree->currentItem();
    if (!item)
        return;
    DeviceRecord* record = RecordOf(item);
    // A device that is not logged in has nothing to log out.
    if (record && record->work.logonState != kStateLoggedIn)
        return;
    if (IsOnvif(record))
        ForgetOnvifDevice();
    if (record) {
        // For an own device the bitrate display of the camera page's connection is switched off
        // before the logoff ends the session.
        if (m_cameraPage && !IsOnvif(record))
            DeviceAccess::Instance().ShowBitrate(record->work.logonId, m_cameraPage->ConnectionId(), false);
        const int result = DeviceAccess::Instance().LogoffDevice(record->work.logonId);
        WriteLogEntry(result == 0 ? kLogSucc : kLogFail, ActiveLoginName(), GetText(kTextDeviceLogout), errno);
        SetItemState(item, kStateNotLoggedIn);
    }
    // Every channel goes back to idle with its default label.
    for (int i = 0; i < item->childCount(); ++i) {
        SetItemState(item->child(i), kStateIdleChannel);
        ResetChannelLabel(item->child(i));
    }
    // Repaints at once so the new colours appear before the camera page is reset.
    repaint();
    if (m_cameraPage) {
        m_cameraPage->ClearCameraControls();
        m_cameraPage->ResetCameraType();
        m_cameraPage->ForgetDevice();
    }
}

void CLS_ParamConfig::ConnectVideo()
{
    QTreeWidgetItem* item = m_tree->currentItem();
    DeviceRecord* record = RecordOf(item);
    if (!record)
        return;
    QTreeWidgetItem* parent = item->parent();
    // Only a channel has a parent device record, so a device row has nothing to connect.
    const DeviceRecord* device = RecordOf(parent);
    if (!device)
        return;
    const bool recorder = DeviceAccess::Instance().Features(device->work.logonId).digitalChannels;
    if (device->work.logonState != kStateLoggedIn) {
        WriteLogEntry(kLogFail, ActiveLoginName(), GetText(kTextVideoConnect), errno);
        return;
    }
    DeviceLogonRecord& work = record->work;
    // The channel plays over its device's session.
    work.logonId = device->work.logonId;
    // Only one channel per device plays: the selected one becomes the video channel and its
    // siblings go idle.
    for (int i = 0; i < parent->childCount(); ++i)
        SetItemState(parent->child(i), parent->child(i) == item ? kStateVideo : kStateIdleChannel);
    // An ONVIF channel plays on the ONVIF camera page, which is then shown.
    if (IsOnvif(device)) {
        m_onvifCamera->SetDeviceSession(&work);
        return ShowCameraSubPage();
    }
    if (recorder) {
        const std::optional<ChannelSource> source =
            DeviceAccess::Instance().ReadDigitalChannel(work.logonId, work.channel);
        if (!source) {
            WriteLogEntry(kLogFail, QString(), GetText(kTextPlay), errno);
            return;
        }
        // A disabled digital channel stops any video, is logged and goes back to idle.
        if (!source->enabled) {
            WriteLogEntry(kLogFail, ActiveLoginName(), GetText(kTextDigitalDisabled), errno);
            if (m_cameraPage)
                m_cameraPage->StopVideo();
            SetItemState(item, kStateIdleChannel);
            return;
        }
        // A digital channel plays from its camera; any other has no address of its own.
        CopyTextCut(work.ip, source->cameraAddress.toLatin1());
    }
    if (m_cameraPage)
        m_cameraPage->SetDeviceSession(&work);
}

void CLS_ParamConfig::DisconnectVideo()
{
    QTreeWidgetItem* item = m_tree->currentItem();
    if (!item)
        return;
    const DeviceRecord* record = RecordOf(item);
    // Video is stopped only for a channel that is playing, on the ONVIF or the own camera page;
    // the row goes back to idle either way.
    if (record && record->work.logonState == kStateVideo && IsOnvif(record))
        m_onvifCamera->StopVideo();
    else if (record && record->work.logonState == kStateVideo && m_cameraPage)
        m_cameraPage->StopVideo();
    SetItemState(item, kStateIdleChannel);
}

void CLS_ParamConfig::AddDevice()
{
    // The dialog is modal.
    m_addDevice->exec();
}

void CLS_ParamConfig::OnDeviceAdded(std::unique_ptr<UpgradeTask> task)
{
    if (!task)
        return;
    const QByteArray ip = task->ip.toUtf8();
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        const DeviceRecord* device = RecordOf(m_tree->topLevelItem(i));
        // A device whose address is already a top-level row is refused. For example, adding an
        // address that is already listed gives the IP conflict warning.
        if (device && ip == QByteArray(device->work.ip, static_cast<qsizetype>(strnlen(device->work.ip, 16)))) {
            Prompt::Message(this, GetText(kTextIpConflict), GetText(kTextNote), QMessageBox::Warning);
            return;
        }
    }
    // The new row is not in the discovery registry, so it lasts only until the next refresh builds
    // the tree again from the registry.
    auto record = std::make_unique<DeviceRecord>();
    CopyTextCut(record->info.ip, ip);
    record->info.servicePort = kAddedDevicePort;
    record->info.channelCount = task->channelCount;
    AddDeviceToTree(m_records.emplace_back(std::move(record)).get());
}

QTreeWidgetItem* CLS_ParamConfig::FindDeviceItem(int logonId) const
{
    // Only device rows are searched, because channels are found through their parent.
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = m_tree->topLevelItem(i);
        const DeviceRecord* record = RecordOf(item);
        if (record && record->work.logonId == logonId)
            return item;
    }
    return nullptr;
}

void CLS_ParamConfig::OnDeviceNotice(const DeviceEvents::Notice& notice)
{
    // Runs on the library thread. The sub-page is read atomically, because SwitchTo stores it on
    // the GUI thread.
    CLS_BasePage* current = m_currentSubPage.load();
    const int logonId = notice.sessionId;
    const int detail = notice.detail;
    const int param = notice.param;
    if (current)
        current->OnDeviceNotice(notice);
    // A restart-video notice also reaches the camera page while another sub-page is shown, so that
    // it can act on it.
    if (m_cameraPage && current != m_cameraPage && notice.code == DeviceEvents::kNoticeRestartVideo)
        m_cameraPage->OnDeviceNotice(notice);
    // The tree, the log and the sub-pages change on the GUI thread only.
    switch (notice.code) {
    case DeviceEvents::kNoticeConnectionLost:
        // Plain copies of the notice's fields are captured, so the notice is not needed once this
        // call returns.
        GuiDispatch::Post(this, [this, logonId, detail] { OnDisconnectNotify(logonId, detail); });
        break;
    case DeviceEvents::kNoticeLogonState:
        GuiDispatch::Post(this, [this, logonId, detail, param] { OnLogonNotify(logonId, detail, param); });
        break;
    case DeviceEvents::kNoticeDigitalDisabled:
        GuiDispatch::Post(this, [this] { OnDigitalChannelNotify(kTextDigitalDisabled); });
        break;
    case DeviceEvents::kNoticeDigitalDisconnected:
        GuiDispatch::Post(this, [this] { OnDigitalChannelNotify(kTextDigitalDisconnected); });
        break;
    default:
        break;
    }
}

void CLS_ParamConfig::OnParamChanged(int sessionId, int channel, int paramType, void* data)
{
    // Only the sub-page being shown receives parameter changes.
    if (CLS_BasePage* current = m_currentSubPage.load())
        current->OnParamChanged(sessionId, channel, paramType, data);
}

void CLS_ParamConfig::OnDisconnectNotify(int logonId, int detail)
{
    QTreeWidgetItem* item = FindDeviceItem(logonId);
    if (!item)
        return;
    // The row first takes the state the notice reports. The device is then logged off in the
    // library and the row set back to not logged in, with its channels idle.
    SetItemState(item, detail);
    if (IsOnvif(RecordOf(item)))
        ForgetOnvifDevice();
    if (DeviceRecord* record = RecordOf(item)) {
        DeviceAccess::Instance().LogoffDevice(record->work.logonId);
        SetItemState(item, kStateNotLoggedIn);
        for (int i = 0; i < item->childCount(); ++i)
            SetItemState(item->child(i), kStateIdleChannel);
    }
    for (int i = 0; i < item->childCount(); ++i)
        ResetChannelLabel(item->child(i));
    if (m_cameraPage)
        m_cameraPage->ClearCameraControls();
}

void CLS_ParamConfig::OnLogonNotify(int logonId, int detail, int reason)
{
    QTreeWidgetItem* item = FindDeviceItem(logonId);
    if (!item)
        return;
    const DeviceRecord* device = RecordOf(item);
    // An ONVIF device's channels are its profiles, added before its state is set.
    if (IsOnvif(device) && detail == kStateLoggedIn)
        AddOnvifChannels(item);
    SetItemState(item, detail);
    if (device) {
        // A login still under way is no failure.
        const int state = device->work.logonState;
        const QString name = FixedText(device->work.ip, sizeof device->work.ip);
        if (state == kStateLoginFailed) {
            const QString why = GetText(DeviceEvents::RefusalTextId(reason));
            WriteLogEntry(kLogFail, name, GetText(kTextDeviceLogin) + QStringLiteral(": ") + why, errno);
            // Wrong credentials offer a new entry and retry on the same row. The failed state
            // keeps the logon id, so FindDeviceItem still finds that row.
            if (DeviceEvents::IsWrongCredentials(detail, reason))
                m_credentialPrompter->Offer(DeviceListRows::CredentialKey(*device), name, why,
                                            [this, logonId] { LoginItem(FindDeviceItem(logonId)); });
        } else {
            // A completed login logs a success, a login still under way a message, and any other
            // state a failure.
            WriteLogEntry(state == kStateLoggedIn    ? kLogSucc
                          : state == kStateLoggingIn ? kLogMsg
                                                     : kLogFail,
                          name, GetText(kTextDeviceLogin), errno);
        }
    }
    // The channel names are read again. A failed read leaves an empty label, and a name the device
    // gives empty gets the default channel label.
    for (int i = 0; i < item->childCount(); ++i) {
        QTreeWidgetItem* child = item->child(i);
        DeviceRecord* channel = RecordOf(child);
        if (!channel)
            continue;
        const QString name = ReadChannelName(logonId, channel->work.channel);
        CopyTextCut(channel->work.itemText, name.toUtf8());
        child->setText(0, FixedText(channel->work.itemText, sizeof channel->work.itemText));
    }
    if (detail == kStateLoggedIn)
        DeviceAccess::Instance().DetectCapabilities(logonId);
    // An ONVIF login sets the ONVIF camera page's session, and ShowSubPage then picks the ONVIF
    // page for the stored index.
    if (IsOnvif(device) && detail == kStateLoggedIn) {
        m_onvifCamera->SetDeviceSession(&RecordOf(item)->work);
        ShowSubPage(m_subPageIndex);
    }
}

void CLS_ParamConfig::AddOnvifChannels(QTreeWidgetItem* item)
{
    DeviceRecord* record = RecordOf(item);
    // The profiles are added only once; a row that already has children is left alone.
    if (item->childCount() > 0 || !record)
        return;
    int profiles = 0;
    const int session = record->work.logonId;
    RunWithMessages([&] { profiles = DeviceAccess::Instance().ChannelCount(session); });
    for (int channel = 0; channel < profiles; ++channel) {
        auto* child = new QTreeWidgetItem(item, {ChannelLabel(channel)});
        // Each profile's record copies the device's, logon id included, with the profile's channel
        // index.
        DeviceRecord* channelRecord = m_records.emplace_back(std::make_unique<DeviceRecord>(*record)).get();
        channelRecord->work.channel = channel;
        channelRecord->work.itemKind = 1;
        channelRecord->work.logonState = kStateIdleChannel;
        child->setData(0, kRecordRole, QVariant::fromValue(reinterpret_cast<quintptr>(channelRecord)));
        child->setData(0, kStateRole, kStateIdleChannel);
    }
    item->setExpanded(true);
}

void CLS_ParamConfig::ForgetOnvifDevice()
{
    // All three ONVIF pages drop the session before the flag is cleared.
    for (OnvifSettingsPage* page : {m_onvifCamera, m_onvifChannel, m_onvifCommon})
        page->Forget();
    const bool shown = m_activeOnvif;
    m_activeOnvif = false;
    ShowDeviceKindControls();
    // If an ONVIF page was shown, the device's own page for the same index replaces it.
    if (shown)
        ShowSubPage(m_subPageIndex);
}

void CLS_ParamConfig::OnDigitalChannelNotify(unsigned textId)
{
    // The notice names no channel, so it acts on the current row.
    QTreeWidgetItem* item = m_tree->currentItem();
    if (!item)
        return;
    SetItemState(item, kStateIdleChannel);
    WriteLogEntry(kLogFail, ActiveLoginName(), GetText(textId), errno);
}

QString CLS_ParamConfig::ReadChannelName(int logonId, int channel) const
{
    const std::optional<QString> name = DeviceAccess::Instance().ReadChannelName(logonId, channel);
    if (!name)
        return {};
    // An empty name gives the default label, for example the channel text followed by "2" for
    // channel 2.
    return name->isEmpty() ? ChannelLabel(channel) : *name;
}

void CLS_ParamConfig::SwitchTo(CLS_BasePage* page, int index)
{
    // Every other sub-page is hidden, so at most one is visible.
    for (CLS_BasePage* other : {static_cast<CLS_BasePage*>(m_cameraPage), m_channelPage, m_commonPage, m_diskPage,
                                static_cast<CLS_BasePage*>(m_onvifCamera), static_cast<CLS_BasePage*>(m_onvifChannel),
                                static_cast<CLS_BasePage*>(m_onvifCommon)}) {
        if (other && other != page)
            other->hide();
    }
    page->show();
    // Stored atomically because OnDeviceNotice reads it on the library thread.
    m_currentSubPage.store(page);
    m_subPageIndex = index;
}

void CLS_ParamConfig::ShowSubPage(int index)
{
    // Any index other than the channel and common pages shows the camera sub-page.
    switch (index) {
    case kChannelSubPage:
        return ShowChannelSubPage();
    case kCommonSubPage:
        return ShowCommonSubPage();
    default:
        return ShowCameraSubPage();
    }
}

void CLS_ParamConfig::ShowCameraSubPage()
{
    if (m_activeOnvif)
        SwitchTo(m_onvifCamera, kCameraSubPage);
    else if (m_cameraPage)
        SwitchTo(m_cameraPage, kCameraSubPage);
}

void CLS_ParamConfig::ShowChannelSubPage()
{
    if (m_activeOnvif)
        return SwitchTo(m_onvifChannel, kChannelSubPage);
    if (!m_channelPage)
        return;
    // The channel page gets the copy of the last active session each time it is shown.
    m_channelPage->SetDeviceSession(&m_activeLogin);
    SwitchTo(m_channelPage, kChannelSubPage);
}

void CLS_ParamConfig::ShowCommonSubPage()
{
    if (m_activeOnvif)
        SwitchTo(m_onvifCommon, kCommonSubPage);
    else if (m_commonPage)
        SwitchTo(m_commonPage, kCommonSubPage);
}

void CLS_ParamConfig::ShowDiskSubPage()
{
    // An ONVIF device has no disk page.
    if (!m_diskPage || m_activeOnvif)
        return;
    m_diskPage->SetDeviceSession(&m_activeLogin);
    // Tests put stand-ins in the sub-page slots: only the real disk page
    // takes the MAC its confirmation names.
    if (auto* disks = dynamic_cast<CLS_FormatDisk*>(m_diskPage))
        disks->SetDeviceMac(m_activeMac);
    // Coming back to the page shows the camera sub-page, not the disks.
    SwitchTo(m_diskPage, kCameraSubPage);
}

void CLS_ParamConfig::SaveTemplateFile()
{
    if (!Prompt::Question(this, GetText(kTextSaveTemplateQuestion), GetText(kTextSaveToTemplate)))
        return;
    QString path =
        Prompt::SaveFileName(this, GetText(kTextSaveToTemplate), FileDialogFilter(GetText(kTextTemplateFilter)));
    if (path.isEmpty())
        return;
    // A name without an extension gets ".json": "site" becomes "site.json", while "site.cfg" is
    // kept.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".json");
    // The record starts zeroed, and each section is filled only when its page, and for channel and
    // common its filler, exists.
    tTempletParam record{};
    if (m_cameraPage)
        m_cameraPage->FillCameraTemplate(record);
    if (m_channelPage && m_fillChannel)
        m_fillChannel(record.tChannelParam);
    if (m_commonPage && m_fillCommon)
        m_fillCommon(record.tComParam);
    const bool saved = SaveTemplate(path, record);
    WriteLogEntry(saved ? kLogSucc : kLogFail, ActiveLoginName(), path + GetText(kTextSaveTemplate), errno);
    // The next visit shows the camera sub-page.
    m_subPageIndex = kCameraSubPage;
}

void CLS_ParamConfig::NetworkTest()
{
    QTreeWidgetItem* item = m_tree->currentItem();
    // With a channel selected, its device's address is the one tested.
    QTreeWidgetItem* device = item && item->parent() ? item->parent() : item;
    const DeviceRecord* record = RecordOf(device);
    const QString ip = record ? FixedText(record->work.ip, sizeof record->work.ip) : QString();
    // The address came from the device's own answer: only a plain dotted
    // IPv4 address is handed to ping.
    if (!DeviceAddressing::IsDottedIpv4(ip)) {
        WriteLogEntry(kLogFail, QString(), GetText(kTextNetworkTestLog), 0);
        return;
    }
    // The ping window is parented to the page but shown as its own top-level window, so it is
    // deleted with the page.
    auto* window = new CLS_PingWindow(this);
    window->setWindowFlag(Qt::Window);
    const bool started = window->Start(ip);
    window->show();
    m_pingWindow = window;
    WriteLogEntry(started ? kLogSucc : kLogFail, ip, GetText(kTextNetworkTestLog), errno);
    // The next visit shows the camera sub-page.
    m_subPageIndex = kCameraSubPage;
}

void CLS_ParamConfig::CleanPlugin()
{
    if (!Prompt::Question(this, GetText(kTextCloseBrowserFirst), GetText(kTextCleanPluginCaption)))
        return;
    const QString folder = GetFolderOfPath(GetExecutablePath());
    // The script's name comes from the texts and is looked for in the program's folder.
    const QString script = folder + GetText(kTextPluginScript);
    if (QFileInfo::exists(script)) {
        Prompt::OpenUrl(QUrl::fromLocalFile(script).toString());
        return;
    }
    // Without the script, the message shows the path it was looked for at and then opens that
    // folder.
    Prompt::Message(
        this, QStringLiteral("%1\n\n[%2]\n\n%3").arg(GetText(kTextInThePath), script, GetText(kTextAddPluginScript)),
        GetText(kTextPluginNoteCaption), QMessageBox::Warning);
    Prompt::OpenUrl(QUrl::fromLocalFile(folder).toString());
}
