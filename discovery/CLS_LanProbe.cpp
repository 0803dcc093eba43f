/*
 * Lists the devices the discovery engine has found on the LAN and sends network changes to the
 * ticked or highlighted device: ports, a batch of IPv4 addresses, a reboot, a password reset and a
 * cross-segment search range. Refresh picks the network card and clears the list. A single-shot
 * timer then calls BuildList, which copies the engine's devices into m_snapshot and gives each row
 * a pointer to its record there. The buttons act on the acting row, the first ticked row or else
 * the highlighted one. Most calls go to the LanProbe SDK by MAC, but ONVIF cameras go through a
 * credential prompt and OnvifNetworkChange. The SDK reports results through the static
 * OnOperationResult, which posts them to the page named by s_resultPage.
 */
#include "discovery/CLS_LanProbe.h"

#include "batch/CLS_StartBatchSet.h"
#include "common/CDataTipListCtrl.h"
#include "common/CIpAddressEdit.h"
#include "common/CommonFun.h"
#include "common/GridLineDelegate.h"
#include "common/GuiDispatch.h"
#include "common/LanguageManager.h"
#include "common/OperationLog.h"
#include "common/Prompt.h"
#include "common/TextFile.h"
#include "devices/CredentialStore.h"
#include "devices/DeviceEvents.h"
#include "devices/DeviceResultWords.h"
#include "devices/LanProbeSdk.h"
#include "discovery/BatchIpAllocator.h"
#include "discovery/CredentialPrompter.h"
#include "discovery/CsvFormat.h"
#include "discovery/DeviceAddressing.h"
#include "discovery/DeviceListRows.h"
#include "discovery/DeviceNameTables.h"
#include "discovery/OnvifNetworkChange.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include <cerrno>
#include <cstring>

// Guards s_resultPage, which the constructor sets, the destructor clears and the static result
// callback reads.
std::mutex CLS_LanProbe::s_resultMutex;
// The page the SDK's result callback posts to, or null. A page built later replaces an earlier one
// here.
CLS_LanProbe* CLS_LanProbe::s_resultPage = nullptr;

namespace {

// Item data role on column 0 holding, as a quintptr, the address of the row's DeviceRecord inside
// m_snapshot.
constexpr int kRecordRole = Qt::UserRole + 1;
// Foreground of every column of a row that DeviceListRows::IsConflict flags.
const QColor kConflictColour(255, 0, 0);

// UI texts.
constexpr unsigned kTxtNoteOld = 226;
constexpr unsigned kTxtDataError = 218;
constexpr unsigned kTxtBadRecoveryCode = 219;
constexpr unsigned kTxtPortRange = 217;
constexpr unsigned kTxtPleaseInteger = 250;
constexpr unsigned kTxtSuccess = 254;
constexpr unsigned kTxtTitle = 284;
constexpr unsigned kTxtHttpPortRange = 289;
constexpr unsigned kTxtPortRebootQuestion = 290;
constexpr unsigned kTxtPortChanged = 291;
constexpr unsigned kTxtAddressTaken = 293;
constexpr unsigned kTxtCheckDevice = 294;
constexpr unsigned kTxtSetCrossSegment = 295;
constexpr unsigned kTxtFailed = 1043;
constexpr unsigned kTxtContinue = 1067;
constexpr unsigned kTxtSearchCaption = 2000;
constexpr unsigned kTxtRefresh = 2013;
constexpr unsigned kTxtColMac = 3001;
constexpr unsigned kTxtColIp = 3002;
constexpr unsigned kTxtColMask = 3003;
constexpr unsigned kTxtColGateway = 3004;
constexpr unsigned kTxtColDns = 3005;
constexpr unsigned kTxtColServicePort = 3007;
constexpr unsigned kTxtColClientPort = 3008;
constexpr unsigned kTxtColType = 3009;
constexpr unsigned kTxtColHttpPort = 3010;
constexpr unsigned kTxtColModel = 3011;
constexpr unsigned kTxtSelectAll = 3012;
constexpr unsigned kTxtOnvif = 3013;
constexpr unsigned kTxtAnswersAgainAt = 41243;
constexpr unsigned kTxtDidNotAnswerAgain = 41244;
constexpr unsigned kTxtOnvifLoginFirst = 41245;
constexpr unsigned kTxtDevice = 3014;
constexpr unsigned kTxtBeginIp = 3015;
constexpr unsigned kTxtModifyPort = 3016;
constexpr unsigned kTxtBatchModifyIp = 3017;
constexpr unsigned kTxtReboot = 3018;
constexpr unsigned kTxtNetworkCard = 3019;
constexpr unsigned kTxtSearching = 3020;
constexpr unsigned kTxtExport = 3021;
constexpr unsigned kTxtRecoveryCode = 3022;
constexpr unsigned kTxtRecoverPassword = 3023;
constexpr unsigned kTxtColFactoryId = 3024;
constexpr unsigned kTxtAutoCard = 3027;
constexpr unsigned kTxtAllDevices = 3036;
constexpr unsigned kTxtRangeOutOfLimits = 4609;
constexpr unsigned kTxtRangeActive = 4610;
constexpr unsigned kTxtDeviceList = 4611;
constexpr unsigned kTxtRangeEnd = 4613;
constexpr unsigned kTxtNoBrowser = 4614;
constexpr unsigned kTxtNewAddress = 4615;
constexpr unsigned kTxtDevicesChanged = 4616;
constexpr unsigned kTxtEnterIe = 4624;
constexpr unsigned kTxtNote = 40032;
constexpr unsigned kTxtOneDeviceOnly = 40091;
constexpr unsigned kTxtRebootQuestion = 40092;
constexpr unsigned kTxtModifyIpQuestion = 40100;
constexpr unsigned kTxtWrongCredentials = 47001;
constexpr unsigned kTxtPasswordTooLong = 47005;

// The Result statuses of a refused proof: not authorised (a wrong password)
// and proof required (none was given).
constexpr int kStatusNotAuthorised = 2;
constexpr int kStatusProofRequired = 6;

bool IsRefusedProof(int status)
{
    return status == kStatusNotAuthorised || status == kStatusProofRequired;
}

// What a failed command by MAC says: the words of a refused proof, else the
// plain failure.
QString FailureText(bool refusedProof)
{
    return GetText(refusedProof ? kTxtWrongCredentials : kTxtFailed);
}

// UTF-8 bytes for the SDK's C strings and for the CSV lines. As a call argument,
// Bytes(x).constData() stays valid only until that call returns, because the temporary dies at the
// end of the full expression.
QByteArray Bytes(const QString& text)
{
    return text.toUtf8();
}

// The title every message box of this page carries unless it names another.
QString NoteCaption()
{
    return GetText(kTxtNote);
}

// Caption of the integer, range and cross-segment warnings, which use this title instead of
// NoteCaption.
QString ApplicationTitle()
{
    return GetText(kTxtTitle);
}

} // namespace

// The order matters. m_sortState needs m_list, so it comes after BuildControls. ApplyTexts runs
// while both boxes are still empty and skips them, and SetupBoxes then fills them with translated
// items. m_progress must exist before the closing Refresh, which may show it.
CLS_LanProbe::CLS_LanProbe(QWidget* parent) : CLS_BasePage(kTemplateId, parent)
{
    setObjectName(QString::number(kTemplateId));
    // Both hooks are members, so every address check and every wait in this page, including those
    // of the batch allocator and of OnvifNetworkChange, goes through them.
    m_addressInUse = [](const QString& address) { return IsAddressInUse(address); };
    m_pause = [](int ms) { WaitWithMessages(nullptr, ms); };
    // Single-shot, so each Refresh restarts the countdown and only one BuildList follows a burst
    // of refreshes.
    m_refreshTimer.setSingleShot(true);
    connect(&m_refreshTimer, &QTimer::timeout, this, &CLS_LanProbe::OnRefreshTimer);

    BuildControls();
    m_sortState.list = m_list;
    m_sortState.numericColumns = DeviceListRows::NumericColumns();
    ApplyTexts();
    DeviceNameTables::FillModelNames();
    SetupBoxes();
    // s_resultPage is set before the callback is registered, so a result arriving at once already
    // finds the page. Without SetCommonNotify no results are shown at all.
    if (LanProbe().SetCommonNotify) {
        {
            std::lock_guard lock(s_resultMutex);
            s_resultPage = this;
        }
        LanProbe().SetCommonNotify(LANPROBE_NOTIFY_RESULT, &CLS_LanProbe::OnOperationResult);
    }
    m_progress = std::make_unique<CLS_StartBatchSet>(this);
    connect(m_progress.get(), &CLS_StartBatchSet::stopRequested, this, &CLS_LanProbe::OnStopRequested);
    Refresh();
}

// Clears the pointer only if it still names this page. Holding the mutex means a callback that has
// already read the pointer finishes its post before the page goes.
CLS_LanProbe::~CLS_LanProbe()
{
    std::lock_guard lock(s_resultMutex);
    if (s_resultPage == this)
        s_resultPage = nullptr;
}

// Label, Field and Button create a control and store it in m_controls under its id, which is how
// the rest of the page finds it. Each one gets the page as event filter so a cut-off text shows in
// a tooltip.
QLabel* CLS_LanProbe::Label(int id)
{
    auto* label = new QLabel(this);
    SetControlId(label, id);
    m_controls.insert(id, label);
    label->installEventFilter(this);
    return label;
}

QLineEdit* CLS_LanProbe::Field(int id)
{
    auto* edit = new QLineEdit(this);
    SetControlId(edit, id);
    m_controls.insert(id, edit);
    edit->installEventFilter(this);
    return edit;
}

QPushButton* CLS_LanProbe::Button(int id)
{
    auto* button = new QPushButton(this);
    SetControlId(button, id);
    // The page is a dialog, where an auto-default button would take an Enter pressed in a field.
    // None of these buttons should.
    button->setAutoDefault(false);
    m_controls.insert(id, button);
    button->installEventFilter(this);
    return button;
}

// ConnectControls comes last because it looks up every control by id, so all of them must already
// exist.
void CLS_LanProbe::BuildControls()
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(6, 6, 6, 6);
    AddOptionBar(root);
    AddDeviceList(root);
    AddDeviceFields(root);
    ConnectControls();
}

void CLS_LanProbe::AddOptionBar(QVBoxLayout* root)
{
    auto* bar = new QHBoxLayout;
    m_selectAllBox = new QCheckBox(this);
    SetControlId(m_selectAllBox, kBoxSelectAll);
    m_onvifBox = new QCheckBox(this);
    SetControlId(m_onvifBox, kBoxOnvif);
    m_typeBox = new QComboBox(this);
    SetControlId(m_typeBox, kComboType);
    m_typeBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_cardBox = new QComboBox(this);
    SetControlId(m_cardBox, kComboCard);
    m_cardBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_cardBox->setMinimumContentsLength(12);
    bar->addWidget(m_selectAllBox);
    bar->addSpacing(12);
    bar->addWidget(m_onvifBox);
    bar->addStretch(1);
    QLabel* typeLabel = Label(kLblType);
    typeLabel->setBuddy(m_typeBox);
    QLabel* cardLabel = Label(kLblCard);
    cardLabel->setBuddy(m_cardBox);
    bar->addWidget(typeLabel);
    bar->addWidget(m_typeBox);
    bar->addSpacing(12);
    bar->addWidget(cardLabel);
    bar->addWidget(m_cardBox);
    bar->addSpacing(12);
    bar->addWidget(Button(kBtnRefresh));
    bar->addWidget(Button(kBtnExport));
    root->addLayout(bar);
}

// Header clicks are handled by SortListByColumn through the sectionClicked connection. The sort
// indicator stays hidden until the first such click and is hidden again by each ClearList.
void CLS_LanProbe::AddDeviceList(QVBoxLayout* root)
{
    m_list = new CDataTipListCtrl(this);
    SetControlId(m_list, kListDevices);
    m_list->setColumnCount(DeviceListRows::kColumnCount);
    m_list->setItemDelegate(new GridLineDelegate(m_list));
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Right clicks go to ShowContextMenu instead of a built-in menu.
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->header()->setSectionsClickable(true);
    m_list->header()->setSortIndicatorShown(false);
    m_list->header()->setStretchLastSection(false);
    root->addWidget(m_list, 1);
}

// The clicked device's fields and the network change buttons.
void CLS_LanProbe::AddDeviceFields(QVBoxLayout* root)
{
    // Logical column c takes grid columns 2c and 2c+1. For example, place(2, 2, …) puts the label
    // in grid column 4 and the field in 5. This leaves grid column 8 free for the buttons.
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    // Each caption is its field's buddy: a screen reader names the field by it.
    auto place = [grid](int row, int column, QLabel* label, QWidget* field) {
        label->setBuddy(field);
        grid->addWidget(label, row, column * 2, Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(field, row, column * 2 + 1);
    };
    QLabel* heading = Label(kLblHeading);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    grid->addWidget(heading, 0, 0, 1, 2, Qt::AlignLeft);

    place(1, 0, Label(kLblIp), Field(kEditIp));
    place(1, 1, Label(kLblMac), Field(kEditMac));
    place(1, 2, Label(kLblFactoryId), Field(kEditFactoryId));
    place(1, 3, Label(kLblModel), Field(kEditModel));
    place(2, 0, Label(kLblServicePort), Field(kEditServicePort));
    place(2, 1, Label(kLblClientPort), Field(kEditClientPort));
    place(2, 2, Label(kLblHttpPort), Field(kEditHttpPort));
    grid->addWidget(Button(kBtnModifyPort), 2, 8);
    place(3, 0, Label(kLblBeginIp), Field(kEditBeginIp));
    place(3, 1, Label(kLblMask), Field(kEditMask));
    place(3, 2, Label(kLblGateway), Field(kEditGateway));
    place(3, 3, Label(kLblDns), Field(kEditDns));
    grid->addWidget(Button(kBtnBatchModifyIp), 3, 8);
    place(4, 0, Label(kLblRecoveryCode), Field(kEditRecoveryCode));
    grid->addWidget(Button(kBtnRecoverPassword), 4, 2, 1, 2, Qt::AlignLeft);
    grid->addWidget(Button(kBtnReboot), 4, 8);

    // Only the start address can be typed. The end is disabled and follows the start through
    // OnCrossSegmentStartChanged. Only its last octet is used by SetCrossSegment.
    m_crossStart = new CIpAddressEdit(this);
    SetControlId(m_crossStart, kEditCrossStart);
    m_crossEnd = new CIpAddressEdit(this);
    SetControlId(m_crossEnd, kEditCrossEnd);
    m_crossEnd->setEnabled(false);
    auto* cross = new QHBoxLayout;
    cross->addWidget(m_crossStart);
    cross->addWidget(new QLabel(QStringLiteral("-"), this));
    cross->addWidget(m_crossEnd);
    cross->addStretch(1);
    QLabel* crossLabel = Label(kLblCrossSegment);
    crossLabel->setBuddy(m_crossStart);
    grid->addWidget(crossLabel, 5, 0, Qt::AlignRight | Qt::AlignVCenter);
    grid->addLayout(cross, 5, 1, 1, 5);
    grid->addWidget(Button(kBtnCrossSegment), 5, 8);
    // Only the odd grid columns, which hold the fields, widen with the page; the captions keep
    // their width.
    for (int column : {1, 3, 5, 7})
        grid->setColumnStretch(column, 1);
    root->addLayout(grid);

    // Fields that show the device only: readable, but clearly not inputs.
    for (int id : {kEditIp, kEditMac, kEditFactoryId})
        MarkReadOnly(static_cast<QLineEdit*>(m_controls[id]));
    // The model field stays hidden but is still filled by FillFieldsFromRow.
    m_controls[kEditModel]->setEnabled(false);
    m_controls[kEditModel]->hide();
    m_controls[kLblModel]->hide(); // the model field it names is hidden
    m_controls[kEditRecoveryCode]->setToolTip(QString());
}

void CLS_LanProbe::ConnectControls()
{
    connect(m_selectAllBox, &QCheckBox::clicked, this, &CLS_LanProbe::SelectAll);
    connect(m_onvifBox, &QCheckBox::clicked, this, &CLS_LanProbe::Refresh);
    connect(m_typeBox, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int index) {
        // Item 0 is "all devices", inserted in front of the type names, so index 3 gives type code
        // 2 and index 0 gives -1, which means no filter.
        m_typeFilter = index - 1;
        Refresh();
    });
    // Changing the card searches again, because Refresh passes the chosen card to the SDK.
    connect(m_cardBox, qOverload<int>(&QComboBox::currentIndexChanged), this, &CLS_LanProbe::Refresh);
    connect(m_list, &QTreeWidget::currentItemChanged, this, &CLS_LanProbe::ShowActingDevice);
    connect(m_list, &QTreeWidget::itemChanged, this, &CLS_LanProbe::OnItemChanged);
    connect(m_list, &QWidget::customContextMenuRequested, this, &CLS_LanProbe::ShowContextMenu);
    connect(m_list->header(), &QHeaderView::sectionClicked, this, [this](int column) {
        SortListByColumn(column, m_sortState);
        m_list->header()->setSortIndicatorShown(true);
        m_list->header()->setSortIndicator(column, m_sortState.descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    });
    // Each edit passes itself, so the handler knows which field to put back and keeps a last good
    // text per field.
    for (int id : {kEditServicePort, kEditClientPort, kEditHttpPort}) {
        auto* edit = static_cast<QLineEdit*>(m_controls[id]);
        connect(edit, &QLineEdit::textChanged, this, [this, edit] { OnPortTextChanged(edit); });
    }
    connect(m_crossStart, &QLineEdit::textChanged, this, &CLS_LanProbe::OnCrossSegmentStartChanged);
    // Button id to slot. Each slot takes no arguments, so QPushButton::clicked's bool is dropped.
    const std::pair<int, void (CLS_LanProbe::*)()> actions[] = {
        {kBtnRefresh, &CLS_LanProbe::Refresh},
        {kBtnExport, &CLS_LanProbe::Export},
        {kBtnModifyPort, &CLS_LanProbe::ModifyPort},
        {kBtnBatchModifyIp, &CLS_LanProbe::BatchModifyIp},
        {kBtnReboot, &CLS_LanProbe::RebootDevice},
        {kBtnRecoverPassword, &CLS_LanProbe::RecoverPassword},
        {kBtnCrossSegment, &CLS_LanProbe::SetCrossSegment},
    };
    for (const auto& [id, action] : actions)
        connect(static_cast<QPushButton*>(m_controls[id]), &QPushButton::clicked, this, action);
}

// Signals are blocked so filling the boxes does not call Refresh through currentIndexChanged. For
// the same reason m_typeFilter is set directly. Type names are added by code and "all" is then put
// at index 0, so item i stands for code i-1. This is the mapping that the type lambda and
// ApplyTexts use.
void CLS_LanProbe::SetupBoxes()
{
    const QSignalBlocker typeBlock(m_typeBox);
    const QSignalBlocker cardBlock(m_cardBox);
    m_typeBox->clear();
    for (int code = 0; code < DeviceNameTables::kTypeCount; ++code)
        m_typeBox->addItem(GetDeviceTypeName(code));
    m_typeBox->insertItem(0, GetText(kTxtAllDevices));
    m_typeBox->setCurrentIndex(0);
    m_typeFilter = -1;

    m_cardBox->clear();
    // Interfaces are asked for by index until the SDK returns null. Item i+1 is interface i, and
    // item 0 is the automatic choice.
    if (LanProbe().GetNetInterface)
        for (int index = 0;; ++index) {
            const char* name = LanProbe().GetNetInterface(index);
            if (!name)
                break;
            m_cardBox->addItem(QString::fromUtf8(name));
        }
    m_cardBox->insertItem(0, GetText(kTxtAutoCard));
    m_cardBox->setCurrentIndex(0);
}

void CLS_LanProbe::RefreshTexts(int)
{
    ApplyTexts();
}

void CLS_LanProbe::ApplyTexts()
{
    // Select-all and ONVIF are not stored in m_controls, so the loop below picks them out by id.
    // The cross-segment caption reuses the IP text.
    static const std::pair<int, unsigned> captions[] = {
        {kBoxSelectAll, kTxtSelectAll},
        {kBoxOnvif, kTxtOnvif},
        {kLblMac, kTxtColMac},
        {kLblIp, kTxtColIp},
        {kLblCrossSegment, kTxtColIp},
        {kLblMask, kTxtColMask},
        {kLblGateway, kTxtColGateway},
        {kLblDns, kTxtColDns},
        {kLblHeading, kTxtDevice},
        {kLblBeginIp, kTxtBeginIp},
        {kLblServicePort, kTxtColServicePort},
        {kLblClientPort, kTxtColClientPort},
        {kLblHttpPort, kTxtColHttpPort},
        {kLblModel, kTxtColModel},
        {kBtnModifyPort, kTxtModifyPort},
        {kBtnBatchModifyIp, kTxtBatchModifyIp},
        {kBtnReboot, kTxtReboot},
        {kLblType, kTxtColType},
        {kLblCard, kTxtNetworkCard},
        {kBtnRefresh, kTxtRefresh},
        {kBtnExport, kTxtExport},
        {kLblRecoveryCode, kTxtRecoveryCode},
        {kBtnRecoverPassword, kTxtRecoverPassword},
        {kBtnCrossSegment, kTxtSetCrossSegment},
        {kLblFactoryId, kTxtColFactoryId},
    };
    for (const auto& [id, text] : captions) {
        QWidget* control = id == kBoxSelectAll ? m_selectAllBox : id == kBoxOnvif ? m_onvifBox : m_controls.value(id);
        if (auto* label = qobject_cast<QLabel*>(control))
            label->setText(GetText(text));
        else if (auto* button = qobject_cast<QAbstractButton*>(control))
            button->setText(GetText(text));
    }
    // Only item 0 of each box is renamed, under a blocker so no search starts. The selection is
    // set back afterwards, and an index of -1 is treated as 0.
    for (QComboBox* box : {m_typeBox, m_cardBox}) {
        if (box->count() == 0)
            continue;
        const QSignalBlocker block(box);
        const int selected = box->currentIndex() < 0 ? 0 : box->currentIndex();
        box->setItemText(0, GetText(box == m_typeBox ? kTxtAllDevices : kTxtAutoCard));
        box->setCurrentIndex(selected);
    }
    // The type names follow the language too.
    for (int item = 1; item < m_typeBox->count(); ++item)
        m_typeBox->setItemText(item, GetDeviceTypeName(item - 1));
    m_list->setAccessibleName(GetText(kTxtDeviceList));
    m_crossEnd->setAccessibleName(GetText(kTxtRangeEnd));
    QStringList titles;
    for (unsigned text : DeviceListRows::kTitleTexts)
        titles << GetText(text);
    m_list->setHeaderLabels(titles);
    SizeColumns(titles);
    // Rows already listed name their model and type in the new language too.
    const QSignalBlocker quiet(m_list);
    for (int row = 0; row < m_list->topLevelItemCount(); ++row) {
        const DeviceRecord* record = RecordOfRow(row);
        if (!record)
            continue;
        QTreeWidgetItem* item = m_list->topLevelItem(row);
        item->setText(DeviceListRows::kColModel, DeviceListRows::ModelText(record->info));
        item->setText(DeviceListRows::kColType, GetDeviceTypeName(record->info.deviceType));
    }
}

// Wide enough for the title in the current language and for a whole MAC or
// IPv4 address in the list's font.
void CLS_LanProbe::SizeColumns(const QStringList& titles)
{
    // Width is the larger of the base width and the title's width plus 24. For example, with a
    // base of 80 px and a title 100 px wide, the width is 124. The MAC column and the columns from
    // kColIp to kColDns also fit a full sample address plus 16.
    const QFontMetrics titleMetrics(m_list->header()->font());
    const QFontMetrics cellMetrics(m_list->font());
    for (int column = 0; column < DeviceListRows::kColumnCount; ++column) {
        int width = qMax(DeviceListRows::kWidths[static_cast<size_t>(column)],
                         titleMetrics.horizontalAdvance(titles[column]) + 24);
        if (column == DeviceListRows::kColMac)
            width = qMax(width, cellMetrics.horizontalAdvance(QStringLiteral("DD:DD:DD:DD:DD:DD")) + 16);
        else if (column >= DeviceListRows::kColIp && column <= DeviceListRows::kColDns)
            width = qMax(width, cellMetrics.horizontalAdvance(QStringLiteral("255.255.255.255")) + 16);
        m_list->header()->resizeSection(column, width);
    }
}

QString CLS_LanProbe::EnterIeCaption()
{
    return GetText(kTxtEnterIe);
}

void CLS_LanProbe::Refresh()
{
    LanProbeSdk& sdk = LanProbe();
    // The chosen card goes to the SDK as its box index minus one, so the automatic item 0 passes
    // -1.
    if (sdk.SetNetInterface) {
        sdk.SetNetInterface(m_cardBox->count() - 1);
        m_pause(100);
        sdk.SetNetInterface(m_cardBox->currentIndex() - 1);
    }
    ClearList();
    // Without ONVIF the list is rebuilt after kRefreshDelayMs with no progress window. With ONVIF
    // the progress window shows and the timer uses kOnvifRefreshDelayMs.
    if (!m_onvifBox->isChecked()) {
        m_refreshTimer.start(kRefreshDelayMs);
        return;
    }
    m_progress->SetTexts(GetText(kTxtSearchCaption), GetText(kTxtSearching));
    m_progress->show();
    m_refreshTimer.start(kOnvifRefreshDelayMs);
}

void CLS_LanProbe::OnRefreshTimer()
{
    // Hides the progress that Refresh showed in the ONVIF case. BuildList clears the list again
    // before filling it.
    m_progress->hide();
    m_refreshTimer.stop();
    if (m_onvifBox->isChecked())
        ClearList();
    BuildList();
}

void CLS_LanProbe::OnStopRequested()
{
    // Once the timer is stopped, BuildList never runs and the list stays as ClearList left it:
    // empty.
    m_refreshTimer.stop();
}

void CLS_LanProbe::ClearList()
{
    // A new list comes in address order: no column shows a sort any more.
    m_list->header()->setSortIndicatorShown(false);
    // The rows go first, then m_snapshot, because each row points into it. m_fieldsItem is reset
    // because its item has just been deleted. The field texts are left as they were.
    m_list->clear();
    m_fieldsItem = nullptr;
    m_snapshot.clear();
    m_selectAllBox->setChecked(false);
}

void CLS_LanProbe::BuildList()
{
    BuildList(DiscoveryEngine::Instance().CopyAllDevices());
}

void CLS_LanProbe::BuildList(const std::vector<DeviceRecord>& devices)
{
    ClearList();
    // The devices passed in are a copy, so clearing m_snapshot above does not touch them.
    m_snapshot.reserve(devices.size());
    for (const DeviceRecord& record : devices)
        if (DeviceListRows::IsShown(record, m_typeFilter, m_onvifBox->isChecked()))
            m_snapshot.push_back(record);
    QList<QTreeWidgetItem*> items;
    items.reserve(static_cast<qsizetype>(m_snapshot.size()));
    // Pointers into m_snapshot are taken only after the filtering loop has finished adding
    // records, so no later reallocation moves them. m_snapshot must not change size while these
    // rows exist. The row number shown is the filtered index plus one.
    for (size_t i = 0; i < m_snapshot.size(); ++i) {
        DeviceRecord& record = m_snapshot[i];
        record.rowIndex = static_cast<int>(i);
        auto* item = new QTreeWidgetItem(DeviceListRows::RowTexts(record, static_cast<int>(i) + 1));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Unchecked);
        item->setData(0, kRecordRole, QVariant::fromValue(reinterpret_cast<quintptr>(&record)));
        if (DeviceListRows::IsConflict(record))
            for (int column = 0; column < DeviceListRows::kColumnCount; ++column)
                item->setForeground(column, kConflictColour);
        items << item;
    }
    m_list->addTopLevelItems(items);
    // Nothing is ticked after ClearList, so the acting row is this first row and its fields are
    // shown.
    if (!items.isEmpty()) {
        m_list->setCurrentItem(items.first());
        ShowActingDevice();
    }
}

const DeviceRecord* CLS_LanProbe::RecordOfRow(int row) const
{
    QTreeWidgetItem* item = m_list->topLevelItem(row);
    // Null for a row out of range, including -1. The pointer is valid only until the next
    // ClearList.
    return item ? reinterpret_cast<const DeviceRecord*>(item->data(0, kRecordRole).value<quintptr>()) : nullptr;
}

void CLS_LanProbe::FillFieldsFromRow(int row)
{
    QTreeWidgetItem* item = m_list->topLevelItem(row);
    // A row whose first column is empty leaves the fields as they are.
    if (!item || item->text(0).isEmpty())
        return;
    using R = DeviceListRows;
    const std::pair<int, int> fields[] = {
        {kEditMac, R::kColMac},
        {kEditIp, R::kColIp},
        {kEditBeginIp, R::kColIp},
        {kEditMask, R::kColMask},
        {kEditGateway, R::kColGateway},
        {kEditDns, R::kColDns},
        {kEditServicePort, R::kColServicePort},
        {kEditClientPort, R::kColClientPort},
        {kEditHttpPort, R::kColHttpPort},
        {kEditFactoryId, R::kColFactoryId},
        {kEditModel, R::kColModel},
    };
    for (const auto& [id, column] : fields)
        static_cast<QLineEdit*>(m_controls[id])->setText(item->text(column));
    // Remembering the row lets ShowActingDevice refill the fields only when the row changes, so
    // typed edits survive repeated signals for the same row.
    m_fieldsItem = item;
}

// The first ticked row in list order, else the highlighted row, else -1. For example, with rows 2
// and 5 ticked and row 0 highlighted, the result is 2.
int CLS_LanProbe::ActingRow() const
{
    for (int row = 0; row < m_list->topLevelItemCount(); ++row)
        if (m_list->topLevelItem(row)->checkState(0) == Qt::Checked)
            return row;
    return m_list->indexOfTopLevelItem(m_list->currentItem());
}

void CLS_LanProbe::ShowActingDevice()
{
    const int row = ActingRow();
    // Row -1 gives a null item. After ClearList m_fieldsItem is also null, so nothing happens;
    // otherwise FillFieldsFromRow returns early for the missing row.
    if (m_list->topLevelItem(row) != m_fieldsItem)
        FillFieldsFromRow(row);
}

void CLS_LanProbe::SelectAll()
{
    // Keeps OnItemChanged from running for each row ticked here; the fields are updated once at
    // the end.
    m_selectingAll = true;
    const Qt::CheckState state = m_selectAllBox->isChecked() ? Qt::Checked : Qt::Unchecked;
    for (int row = 0; row < m_list->topLevelItemCount(); ++row)
        m_list->topLevelItem(row)->setCheckState(0, state);
    m_selectingAll = false;
    ShowActingDevice();
}

void CLS_LanProbe::OnItemChanged(QTreeWidgetItem* item, int)
{
    if (m_selectingAll)
        return;
    // A tick moves the highlight to the device the buttons now act on: the
    // fields, the highlight and the actions all mean the same device.
    if (QTreeWidgetItem* acting = m_list->topLevelItem(ActingRow()); item && acting != m_list->currentItem())
        m_list->setCurrentItem(acting);
    ShowActingDevice();
    const int rows = m_list->topLevelItemCount();
    // setChecked does not emit clicked, so ticking the box here does not run SelectAll.
    m_selectAllBox->setChecked(rows > 0 && CheckedRowCount() == rows);
}

int CLS_LanProbe::CheckedRowCount() const
{
    int checked = 0;
    for (int row = 0; row < m_list->topLevelItemCount(); ++row)
        checked += m_list->topLevelItem(row)->checkState(0) == Qt::Checked ? 1 : 0;
    return checked;
}

void CLS_LanProbe::ShowContextMenu(const QPoint& position)
{
    // The web page is opened for the first selected row's IP, which may not be the acting row.
    if (m_list->selectedItems().isEmpty())
        return;
    QMenu menu(this);
    menu.addAction(EnterIeCaption(), this, &CLS_LanProbe::OpenDeviceWebPage);
    menu.exec(m_list->viewport()->mapToGlobal(position));
}

void CLS_LanProbe::OpenDeviceWebPage()
{
    const int first = FirstSelectedRow(m_list);
    if (first < 0)
        return;
    const QString ip = m_list->topLevelItem(first)->text(DeviceListRows::kColIp);
    const QString url = DeviceAddressing::WebPageUrl(ip);
    // An empty URL does nothing and logs nothing. A browser that does not open logs the address
    // with the URL.
    if (!url.isEmpty() && !Prompt::OpenUrl(url))
        WriteLogEntry(kLogFail, ip, GetText(kTxtNoBrowser) + url, 0);
}

void CLS_LanProbe::OnPortTextChanged(QLineEdit* edit)
{
    // Text made only of digits is remembered per field as the text to put back to, so "80a" goes
    // back to "80".
    if (IsAllDigits(edit->text())) {
        m_lastIntegerText[edit] = edit->text();
        return;
    }
    // Put back after the edit has finished its own change (a text set from
    // inside its change signal may not stick), and say so once, however
    // many keys arrive before.
    if (m_refusedPort)
        return;
    m_refusedPort = edit;
    QMetaObject::invokeMethod(
        this, [this, edit] { PutBackRefusedPort(edit); }, Qt::QueuedConnection);
}

void CLS_LanProbe::PutBackRefusedPort(QLineEdit* edit)
{
    // A field with no remembered text is set to an empty string. The setText here emits
    // textChanged again, and its digit-only text is remembered.
    edit->setText(m_lastIntegerText.value(edit));
    Prompt::Message(this, GetText(kTxtPleaseInteger), ApplicationTitle(), QMessageBox::Warning);
    // Cleared only after the message, so no second put-back can start until then.
    m_refusedPort = nullptr;
}

void CLS_LanProbe::Export()
{
    QString path = Prompt::SaveFileName(this, GetText(kTxtExport), QStringLiteral("csv files(*.csv)"));
    if (path.isEmpty())
        return;
    // Any existing suffix is kept; only a bare name gets ".csv".
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".csv");
    TextFile& file = TextFile::Instance();
    // A non-zero result counts as failure and errno is logged with the path.
    if (file.Open(0, path) != 0) {
        WriteLogEntry(kLogFail, path, GetText(kTxtExport), errno);
        return;
    }
    QStringList titles;
    for (int column = 0; column < m_list->columnCount(); ++column)
        titles << m_list->headerItem()->text(column).left(80);
    file.WriteLine(Bytes(CsvFormat::Line(titles)));
    for (int row = 0; row < m_list->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = m_list->topLevelItem(row);
        QStringList texts;
        for (int column = 0; column < m_list->columnCount(); ++column)
            texts << item->text(column);
        file.WriteLine(Bytes(CsvFormat::Line(texts)));
    }
    file.Close();
    WriteLogEntry(kLogSucc, path, GetText(kTxtExport), 0);
}

void CLS_LanProbe::OnOperationResult(void* record)
{
    if (!record)
        return;
    OperationResultInfo result;
    // The SDK's record is copied before posting, so the posted call carries its own copy of the
    // result.
    std::memcpy(&result, record, sizeof result);
    // Held while posting, so the destructor cannot finish between reading s_resultPage and posting
    // to it.
    std::lock_guard lock(s_resultMutex);
    if (CLS_LanProbe* page = s_resultPage)
        GuiDispatch::Post(page, [page, result] { page->ShowOperationResult(result); });
}

void CLS_LanProbe::ShowOperationResult(const OperationResultInfo& result)
{
    // Status 0 is success. For a password reset a refused status shows the plain failure text, not
    // the wrong-credentials words.
    const bool ok = result.result == 0;
    // A reset is proved with the recovery code, not the password.
    const bool wrongPassword = IsRefusedProof(result.result) && result.command != LANPROBE_OP_RESET_PASSWORD;
    const QString outcome = ok ? GetText(kTxtSuccess) : FailureText(wrongPassword);
    if (result.command == LANPROBE_OP_SET_CONFIG) {
        // One answer per device of a batch: a log line each, not a box that
        // stops the user until it is closed.
        const QString ip = DeviceListRows::FieldText(result.ip);
        // Each device is named by its IP, or by its MAC when the IP text is empty.
        WriteLogEntry(ok ? kLogSucc : kLogFail, ip.isEmpty() ? DeviceListRows::FieldText(result.mac) : ip,
                      GetText(kTxtBatchModifyIp) + u' ' + outcome, 0);
        return;
    }
    Prompt::Message(this, outcome, NoteCaption(), ok ? QMessageBox::Information : QMessageBox::Warning);
}

void CLS_LanProbe::Note(const QString& text)
{
    Prompt::Message(this, text, NoteCaption(), QMessageBox::Warning);
}

bool CLS_LanProbe::eventFilter(QObject* watched, QEvent* event)
{
    // A cut-off caption or field text shows whole in the tooltip.
    return ShowCutOffCaption(watched, event) || CLS_BasePage::eventFilter(watched, event);
}

// --- Network changes by MAC -------------------------------------------------

bool CLS_LanProbe::RefuseUnlessOneChecked()
{
    // Returns true after telling the user why, for zero or several ticked rows, and false for
    // exactly one.
    const int checked = CheckedRowCount();
    if (checked == 0) {
        Note(GetText(kTxtCheckDevice));
        return true;
    }
    if (checked > 1) {
        Note(GetText(kTxtOneDeviceOnly));
        return true;
    }
    return false;
}

QString CLS_LanProbe::FieldsDevice() const
{
    // Names the device for confirmations from the IP and MAC fields, which show the acting row.
    return DeviceName(FieldText(kEditIp), FieldText(kEditMac));
}

QStringList CLS_LanProbe::CheckedDevices() const
{
    QStringList devices;
    for (int row = 0; row < m_list->topLevelItemCount(); ++row) {
        const QTreeWidgetItem* item = m_list->topLevelItem(row);
        if (item->checkState(0) == Qt::Checked)
            devices << DeviceName(item->text(DeviceListRows::kColIp), item->text(DeviceListRows::kColMac));
    }
    return devices;
}

QString CLS_LanProbe::FieldText(int id) const
{
    // The id must name one of the QLineEdit fields made by Field.
    return static_cast<QLineEdit*>(m_controls.value(id))->text();
}

void CLS_LanProbe::ModifyPort()
{
    if (RefuseUnlessOneChecked())
        return;
    // Log lines name the begin IP field, while the SDK call itself goes by MAC.
    const QString name = FieldText(kEditBeginIp);
    const QString mac = FieldText(kEditMac);
    const QString operation = GetText(kTxtModifyPort);
    if (mac.isEmpty()) {
        WriteLogEntry(kLogFail, name, operation, errno);
        return;
    }
    const int servicePort = DeviceAddressing::ReadInteger(FieldText(kEditServicePort));
    const int clientPort = DeviceAddressing::ReadInteger(FieldText(kEditClientPort));
    const int httpPort = DeviceAddressing::ReadInteger(FieldText(kEditHttpPort));
    // Service and client ports must lie in 1000–45000. The note names the first bad one: with
    // service 500 and client 2000, it is the service port.
    if (!IsInRange(servicePort, 1000, 45000) || !IsInRange(clientPort, 1000, 45000)) {
        WriteLogEntry(kLogFail, name, operation, errno);
        Note(GetText(IsInRange(servicePort, 1000, 45000) ? kTxtColClientPort : kTxtColServicePort) +
             GetText(kTxtPortRange));
        return;
    }
    if (!IsInRange(httpPort, 80, 65535)) {
        Note(GetText(kTxtColHttpPort) + GetText(kTxtHttpPortRange));
        return;
    }
    if (!ConfirmDeviceChange(this, GetText(kTxtPortRebootQuestion), NoteCaption(), {FieldsDevice()}))
        return;
    LanProbeSdk& sdk = LanProbe();
    // Kept alive across the ChangePort call that follows, with the credential key of this MAC and
    // IP.
    const LanProbeCredentialsOf credentials(CredentialStore::KeyOf(mac, FieldText(kEditIp)));
    // Only 1 is success. A missing ChangePort gives 0 and is logged as a failure. EACCES adds the
    // wrong-credentials words to the log line.
    const int result = sdk.ChangePort ? sdk.ChangePort(Bytes(mac).constData(), servicePort, clientPort, httpPort) : 0;
    if (result != 1) {
        const int error = errno;
        WriteLogEntry(kLogFail, name, error == EACCES ? operation + u' ' + FailureText(true) : operation, error);
        return;
    }
    WriteLogEntry(kLogSucc, name, operation, errno);
    WriteLogEntry(kLogSucc, name, GetText(kTxtPortChanged), errno);
}

void CLS_LanProbe::BatchModifyIp()
{
    // At least one row must be ticked; several are allowed unless the acting row is an ONVIF
    // camera.
    if (CheckedRowCount() == 0) {
        Note(GetText(kTxtCheckDevice));
        return;
    }
    if (!ConfirmDeviceChange(this, GetText(kTxtModifyIpQuestion), GetText(kTxtNoteOld), CheckedDevices()))
        return;
    const QString operation = GetText(kTxtBatchModifyIp);
    // An ONVIF camera changes through a login of its own, one at a time.
    if (const DeviceRecord* camera = CheckedOnvifCamera()) {
        if (CheckedRowCount() > 1) {
            Note(GetText(kTxtOneDeviceOnly));
            return;
        }
        quint32 address = 0;
        const QString begin = FieldText(kEditBeginIp);
        if (CheckIpMaskGateway(begin, FieldText(kEditMask), FieldText(kEditGateway)) != 0 ||
            !ParseIpv4(begin, &address) || (address >> 24) == 0) {
            WriteLogEntry(kLogFail, QString(), operation, errno);
            Note(GetText(kTxtDataError));
            return;
        }
        return ChangeOnvifCamera(*camera,
                                 OnvifNetworkChange::FixedAddress(begin, FieldText(kEditMask), FieldText(kEditGateway),
                                                                  FieldText(kEditDns)));
    }
    // A non-ONVIF batch needs a device shown in the fields, that is, a non-empty IP and MAC.
    if (FieldText(kEditIp).isEmpty() || FieldText(kEditMac).isEmpty()) {
        WriteLogEntry(kLogFail, QString(), operation, errno);
        return;
    }
    BatchIpAllocator::Settings settings{FieldText(kEditBeginIp), FieldText(kEditMask), FieldText(kEditGateway),
                                        FieldText(kEditDns)};
    // 0.x.x.x passes the consistency test together with gateway 0.0.0.0, but
    // is no address a device can be given.
    quint32 begin = 0;
    if (CheckIpMaskGateway(settings.beginIp, settings.mask, settings.gateway) != 0 ||
        !ParseIpv4(settings.beginIp, &begin) || (begin >> 24) == 0) {
        WriteLogEntry(kLogFail, QString(), operation, errno);
        Note(GetText(kTxtDataError));
        return;
    }
    QVector<BatchIpAllocator::Device> devices;
    // Devices are taken in list order. Every password is checked before any block is sent, so one
    // bad password stops the whole batch.
    for (int row = 0; row < m_list->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = m_list->topLevelItem(row);
        if (item->checkState(0) != Qt::Checked)
            continue;
        const QString mac = item->text(DeviceListRows::kColMac);
        const QString ip = item->text(DeviceListRows::kColIp);
        const DeviceCredential credential = CredentialStore::Instance().For(CredentialStore::KeyOf(mac, ip));
        // A password the block cannot hold whole is refused before any device changes.
        if (!credential.PasswordFits()) {
            WriteLogEntry(kLogFail, ip, operation, 0);
            Note(GetText(kTxtPasswordTooLong));
            return;
        }
        devices.push_back({mac, ip, credential.password});
    }
    BatchIpAllocator::Hooks hooks;
    hooks.isInUse = m_addressInUse;
    hooks.confirmAddress = [this](const QString& address) {
        return Prompt::Question(this, GetText(kTxtAddressTaken) + address + u',' + GetText(kTxtContinue),
                                NoteCaption());
    };
    hooks.sendBlock = [](DeviceNetConfigBlock& block) {
        LanProbeSdk& sdk = LanProbe();
        // A missing SetDevConfig returns 0 for that device.
        return sdk.SetDevConfig ? sdk.SetDevConfig(0, &block, static_cast<int>(sizeof block)) : 0;
    };
    hooks.pause = m_pause;
    // A line per device as it goes, and the whole batch's outcome once at the end.
    int changed = 0;
    // Only Assigned and Declined outcomes write a line here; any other outcome is counted as not
    // changed. The captures are by reference, which holds because the allocator is a temporary
    // that is gone by the end of its statement.
    hooks.deviceDone = [&changed, &operation](const BatchIpAllocator::Device& device,
                                              const BatchIpAllocator::Result& result) {
        if (result.outcome == BatchIpAllocator::Outcome::Assigned) {
            ++changed;
            WriteLogEntry(kLogMsg, device.ip, operation + u' ' + GetText(kTxtNewAddress) + result.address, 0);
        } else if (result.outcome == BatchIpAllocator::Outcome::Declined) {
            WriteLogEntry(kLogFail, device.ip, operation, 0);
        }
    };
    BatchIpAllocator(settings, hooks).Run(devices);
    // Success only when every ticked device changed; for example, 3 of 4 logs a failure with
    // "3/4".
    WriteLogEntry(
        changed == devices.size() ? kLogSucc : kLogFail, QString(),
        operation + u' ' + GetText(kTxtDevicesChanged) + QStringLiteral("%1/%2").arg(changed).arg(devices.size()), 0);
}

void CLS_LanProbe::RebootDevice()
{
    // Several ticked rows are refused. With none ticked, the reboot acts on the device shown in
    // the fields, the highlighted row.
    if (CheckedRowCount() > 1) {
        Note(GetText(kTxtOneDeviceOnly));
        return;
    }
    if (!ConfirmDeviceChange(this, GetText(kTxtRebootQuestion), NoteCaption(), {FieldsDevice()}))
        return;
    if (const DeviceRecord* camera = CheckedOnvifCamera())
        return ChangeOnvifCamera(*camera, {});
    const QString mac = FieldText(kEditMac);
    const LanProbeCredentialsOf credentials(CredentialStore::KeyOf(mac, FieldText(kEditIp)));
    // No log line here; with an empty MAC or no RebootServer nothing is sent.
    if (!mac.isEmpty() && LanProbe().RebootServer)
        LanProbe().RebootServer(Bytes(mac).constData());
}

const DeviceRecord* CLS_LanProbe::CheckedOnvifCamera() const
{
    const DeviceRecord* record = RecordOfRow(ActingRow());
    // Tests the acting row, whether ticked or only highlighted.
    return record && record->info.deviceType == DeviceEvents::kOnvifDeviceType ? record : nullptr;
}

void CLS_LanProbe::ChangeOnvifCamera(const DeviceRecord& camera, std::vector<SettingChange> network)
{
    // The address, key, port and changes are copied into the callback, because camera points into
    // m_snapshot, which a Refresh may clear before the login is given.
    const QString address = TextOf(camera.info.ip);
    const QString key = DeviceListRows::CredentialKey(camera);
    const int port = camera.info.httpPort;
    // Created once, with the page as parent, and reused for each camera.
    if (!m_credentialPrompter)
        m_credentialPrompter = new CredentialPrompter(this);
    m_credentialPrompter->Offer(
        key, DeviceName(address, TextOf(camera.info.mac)), GetText(kTxtOnvifLoginFirst),
        [this, address, key, port, network] {
            // The credential is read when the callback runs, after the prompter has had its chance
            // to store a login.
            const DeviceCredential credential = CredentialStore::Instance().For(key);
            const DeviceTarget target{address, port, credential.userName, credential.password, ProtocolKind::Onvif, {}};
            ReportOnvifChange(address, target, network);
        });
}

void CLS_LanProbe::ReportOnvifChange(const QString& address, const DeviceTarget& target,
                                     const std::vector<SettingChange>& network)
{
    // Three endings: a failed result shows its words, success without a new address says the
    // camera did not answer again, and success with one reports where it answers and searches
    // again.
    OnvifNetworkChange change(target, m_onvifComebackMs, m_pause);
    OnvifNetworkChange::Outcome outcome;
    RunWithMessages([&] { outcome = network.empty() ? change.Reboot() : change.ChangeNetwork(network); });
    const QString operation = GetText(network.empty() ? kTxtReboot : kTxtBatchModifyIp);
    if (!outcome.result.Ok()) {
        const QString words = DeviceResultWords::ResultWords(outcome.result);
        WriteLogEntry(kLogFail, address, operation + u' ' + words, 0);
        Note(address + u' ' + words);
        return;
    }
    if (outcome.foundAt.isEmpty()) {
        WriteLogEntry(kLogFail, address, operation + u' ' + GetText(kTxtDidNotAnswerAgain), 0);
        Note(address + u' ' + GetText(kTxtDidNotAnswerAgain));
        return;
    }
    const QString found = GetText(kTxtAnswersAgainAt) + outcome.foundAt;
    WriteLogEntry(kLogSucc, address, operation + u' ' + found, 0);
    Prompt::Message(this, address + u' ' + found, NoteCaption(), QMessageBox::Information);
    Refresh();
}

void CLS_LanProbe::RecoverPassword()
{
    if (CheckedRowCount() > 1) {
        Note(GetText(kTxtOneDeviceOnly));
        return;
    }
    const QString code = FieldText(kEditRecoveryCode);
    // The code must hold between 1 and kMaxRecoveryCodeLength characters.
    if (code.isEmpty() || code.size() > kMaxRecoveryCodeLength) {
        Note(GetText(kTxtBadRecoveryCode));
        return;
    }
    const QString mac = FieldText(kEditMac);
    if (LanProbe().ResetPassword)
        LanProbe().ResetPassword(Bytes(mac).constData(), Bytes(code).constData(), "");
}

void CLS_LanProbe::OnCrossSegmentStartChanged()
{
    Ipv4Octets start{};
    m_crossStart->GetAddress(start);
    m_crossEnd->SetAddress({start[0], start[1], start[2], 255});
}

void CLS_LanProbe::SetCrossSegment()
{
    Ipv4Octets start{};
    Ipv4Octets end{};
    m_crossStart->GetAddress(start);
    m_crossEnd->GetAddress(end);
    CrossSegmentRange range;
    // Only the end's last octet is passed. A range refused by MakeCrossSegmentRange changes
    // nothing.
    if (!DeviceAddressing::MakeCrossSegmentRange(start, end[3], &range)) {
        Prompt::Message(this, GetText(kTxtRangeOutOfLimits), ApplicationTitle(), QMessageBox::Warning);
        return;
    }
    DiscoveryEngine::Instance().SetCrossSegmentRange(&range);
    WriteLogEntry(kLogSucc, m_crossStart->AddressText() + u'-' + QString::number(end[3]), GetText(kTxtRangeActive), 0);
    // The old rows go at once, so none remain listed while the engine works with the new range.
    ClearList();
    // The engine needs a moment with the new range; the window keeps answering meanwhile.
    m_pause(m_crossSegmentSettleMs);
    Refresh();
}
