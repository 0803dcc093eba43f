/*
 * The batch upgrade page. It copies the discovery registry into rows, each owning a device record
 * and an UpgradeTask. It logs in the first few rows by itself and the checked ones on request,
 * then hands the checked rows to an UpgradeEngine that is given this page as its view. Rows are
 * tied to tree items in two ways that must change together in AddRow, RemoveRow and Clear: the
 * item stores its Row's address under kRowRole, and m_items maps each task back to its item.
 * Library notices arrive off the user interface thread and are forwarded through GuiDispatch
 * before any row is touched. The start and default addresses are kept in an ini file and read
 * again on each show and text refresh.
 */
#include "batch/CLS_BatchUpdate.h"

#include "batch/CLS_StartBatchSet.h"
#include "batch/RunSummary.h"
#include "batch/SharedAddresses.h"
#include "common/CDataTipListCtrl.h"
#include "common/CIpAddressEdit.h"
#include "common/CommonFun.h"
#include "common/GridLineDelegate.h"
#include "common/GuiDispatch.h"
#include "common/IniFile.h"
#include "common/OperationLog.h"
#include "common/LanguageManager.h"
#include "common/Prompt.h"
#include "common/StateMark.h"
#include "devices/CredentialStore.h"
#include "devices/DeviceAccess.h"
#include "discovery/CLS_AddDevice.h"
#include "discovery/CLS_DlgModifyDevice.h"
#include "discovery/CredentialPrompter.h"
#include "discovery/DeviceNameTables.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>

namespace {

// Column 0 of each item holds its Row's address as a quintptr; RowOf turns it back into a pointer.
constexpr int kRowRole = Qt::UserRole + 1;
// Shown by Login when a checked device's credentials are too long to send.
constexpr unsigned kTxtCredentialsTooLong = 47009;
// Passed by WriteUpgradeSummary as the text of the run's summary log line.
constexpr unsigned kTxtUpgradeSummary = 46006;
// The row's upgrade and logon states: the delegate colours cells by them.
constexpr int kUpgradeStateRole = Qt::UserRole + 2;
constexpr int kLogonStateRole = Qt::UserRole + 3;

// Section and keys shared by RememberedAddress, which reads them, and Setup, which writes both of
// them together.
const QString kSection = QStringLiteral("Backup");
const QString kStartKey = QStringLiteral("StartIPAddress");
const QString kDefaultKey = QStringLiteral("DefaultIPAddress");

// strnlen is bounded by the array size, so a field that fills the whole array with no terminator
// still gives at most sizeof bytes.
QString AddressOf(const DeviceSearchInfo& info)
{
    return QString::fromLatin1(info.ip, static_cast<int>(strnlen(info.ip, sizeof info.ip)));
}

// Text id of a column title, and the width that ColumnWidthFor starts from.
struct ColumnSpec {
    unsigned title;
    int width;
};
// One entry per engine column, in column order; ApplyTexts indexes it directly by column number.
constexpr ColumnSpec kColumns[UpgradeEngine::kColumnCount] = {
    {1038, 50},   {40030, 120}, {1039, 100}, {3025, 160}, {40038, 200}, {40039, 180}, {40040, 100},
    {40041, 110}, {3003, 130},  {3005, 130}, {3004, 130}, {3007, 130},  {3008, 130},  {3009, 100},
};

// Grid lines, and the text colours the task's states call for.
class UpgradeRowDelegate : public GridLineDelegate {
public:
    using GridLineDelegate::GridLineDelegate;
    // Returns a 0xRRGGBB colour for a cell; an unset function or 0 gives black text.
    std::function<unsigned(const QModelIndex&)> colourOf;

    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // For example, 0xFF8000 splits into red 255, green 128, blue 0.
        const unsigned rgb = colourOf ? colourOf(index) : 0;
        const QColor colour(static_cast<int>(rgb >> 16 & 0xFF), static_cast<int>(rgb >> 8 & 0xFF),
                            static_cast<int>(rgb & 0xFF));
        option->palette.setColor(QPalette::Text, colour);
        // A zero colour keeps the style's own highlighted-text colour, so an uncoloured selected
        // row stays readable, while a coloured state keeps its colour on selection.
        option->palette.setColor(QPalette::HighlightedText, rgb ? colour : option->palette.highlightedText().color());
        const QVariant state = index.data(kLogonStateRole);
        // Only the login column shows a mark, and only when the row carries a logon state.
        if (index.column() == UpgradeEngine::kColLogin && state.isValid()) {
            // The state's mark stays visible on a selected row.
            option->icon = StateMarkIcon(state.toInt());
            if (!option->icon.isNull())
                option->features |= QStyleOptionViewItem::HasDecoration;
        }
    }
};

} // namespace

// The prompter and the address test are set before the controls are built. The engine is made
// after BuildControls, because ApplyTexts at the end reads the remembered addresses and passes the
// default address to the engine.
CLS_BatchUpdate::CLS_BatchUpdate(QWidget* parent) : CLS_BasePage(kTemplateId, parent)
{
    setObjectName(QString::number(kTemplateId));
    m_credentialPrompter = new CredentialPrompter(this);
    // The default test behind ProbeAddress; ProbeAddress runs whatever is stored here on a thread
    // of its own.
    m_addressInUse = [](const QString& address) { return IsAddressInUse(address); };
    BuildControls();

    UpgradeEngine::Hooks hooks;
    // The engine asks the page whether an address is taken, and which kernel version discovery
    // currently reports for a task.
    hooks.isAddressInUse = [this](const QString& address) { return ProbeAddress(address); };
    hooks.reportedKernelVersion = [this](const UpgradeTask& task) { return ReportedKernelVersion(task); };
    m_engine = std::make_unique<UpgradeEngine>(static_cast<UpgradeView&>(*this), std::move(hooks));

    // Column 0 holds row numbers and sorts numerically; all other columns sort as text.
    m_sortState.list = m_list;
    m_sortState.numericColumns = QVector<int>(UpgradeEngine::kColumnCount, 0);
    m_sortState.numericColumns[0] = 1;

    // All three timers fire once per start: Load, Refresh and OnReportWaitEnded restart or stop
    // them as needed.
    m_loginTimer.setSingleShot(true);
    m_reloadTimer.setSingleShot(true);
    m_reportTimer.setSingleShot(true);
    connect(&m_loginTimer, &QTimer::timeout, this, &CLS_BatchUpdate::LoginFirstRows);
    // Refresh starts this timer: the list is rebuilt from a fresh registry copy once the delay has
    // run out.
    connect(&m_reloadTimer, &QTimer::timeout, this, [this] {
        Clear();
        Load();
        UpdateCounters();
    });
    connect(&m_reportTimer, &QTimer::timeout, this, &CLS_BatchUpdate::OnReportWaitEnded);

    m_addDialog = std::make_unique<CLS_AddDevice>(this);
    m_addDialog->SetTargetWindow(this);
    m_modifyDialog = std::make_unique<CLS_DlgModifyDevice>(this);
    m_progress = std::make_unique<CLS_StartBatchSet>(this);
    // The summary is written only when a run is actually in progress, so stopping while idle logs
    // nothing.
    connect(m_progress.get(), &CLS_StartBatchSet::stopRequested, this, [this] {
        if (m_engine->IsRunning())
            WriteUpgradeSummary();
        m_engine->Stop();
    });
    ApplyTexts();
}

// Zeroing the counters means no report is still awaited from a page that is going away.
CLS_BatchUpdate::~CLS_BatchUpdate()
{
    // Library threads may still report: nothing reaches a page being destroyed.
    m_devicesLoaded = 0;
    m_reportsReceived = 0;
}

QString CLS_BatchUpdate::RememberedAddressesPath()
{
    return IniFile::ConfigFilePath(QStringLiteral("BackupIP.ini"));
}

// Every control gets its id, is registered so that Control(id) finds it, and passes through
// eventFilter for tooltips. Push buttons lose autoDefault so that they do not take over Enter,
// which the page uses to open the modify dialog.
template <class T> T* CLS_BatchUpdate::Make(int id)
{
    auto* control = new T(this);
    SetControlId(control, id);
    m_controls.insert(id, control);
    control->installEventFilter(this);
    if constexpr (std::is_base_of_v<QPushButton, T>)
        control->setAutoDefault(false);
    return control;
}

// Lays out a top bar of filter boxes, counters and commands, then the device list, then the
// reserved-address group and the upgrade group side by side.
void CLS_BatchUpdate::BuildControls()
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(6, 6, 6, 6);

    auto* bar = new QHBoxLayout;
    bar->addWidget(Make<QCheckBox>(kIdDvrNvr));
    bar->addWidget(Make<QCheckBox>(kIdNvsIpc));
    bar->addWidget(Make<QCheckBox>(kIdSelectAll));
    bar->addSpacing(12);
    bar->addWidget(Make<QLabel>(kIdCounters));
    bar->addStretch(1);
    for (int id : {kIdRefresh, kIdLogin, kIdLogout, kIdAdd, kIdDelete})
        bar->addWidget(Make<QPushButton>(id));
    root->addLayout(bar);

    m_list = Make<CDataTipListCtrl>(kIdList);
    m_list->setColumnCount(UpgradeEngine::kColumnCount);
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->header()->setSectionsClickable(true);
    m_list->header()->setStretchLastSection(false);
    // The delegate is owned by the list and asks the engine for each cell's colour.
    auto* delegate = new UpgradeRowDelegate(m_list);
    delegate->colourOf = [this](const QModelIndex& index) -> unsigned {
        // The model row number is used as the top-level item index; a row without a Row gets the
        // default colour.
        const Row* row = RowOf(m_list->topLevelItem(index.row()));
        return row ? UpgradeEngine::CellColour(index.column(), row->task, row->record.conflictState) : 0;
    };
    m_list->setItemDelegate(delegate);
    root->addWidget(m_list, 1);

    auto* lower = new QHBoxLayout;
    auto* reserved = Make<QGroupBox>(kIdReservedGroup);
    auto* reservedGrid = new QGridLayout(reserved);
    m_startIp = Make<CIpAddressEdit>(kIdStartIp);
    m_defaultIpEdit = Make<CIpAddressEdit>(kIdDefaultIp);
    auto* beginLabel = Make<QLabel>(kIdBeginLabel);
    beginLabel->setBuddy(m_startIp);
    auto* defaultLabel = Make<QLabel>(kIdDefaultLabel);
    defaultLabel->setBuddy(m_defaultIpEdit);
    // The note's text is painted red through its own palette only.
    auto* red = Make<QLabel>(kIdRedNote);
    QPalette redPalette = red->palette();
    redPalette.setColor(QPalette::WindowText, QColor(255, 0, 0));
    red->setPalette(redPalette);
    reservedGrid->addWidget(beginLabel, 0, 0);
    reservedGrid->addWidget(m_startIp, 0, 1);
    reservedGrid->addWidget(Make<QLabel>(kIdHint), 0, 2);
    reservedGrid->addWidget(defaultLabel, 1, 0);
    reservedGrid->addWidget(m_defaultIpEdit, 1, 1);
    reservedGrid->addWidget(Make<QPushButton>(kIdSetup), 1, 2, Qt::AlignLeft);
    reservedGrid->addWidget(red, 2, 0, 1, 3);
    lower->addWidget(reserved, 1);

    auto* upgrade = Make<QGroupBox>(kIdUpgradeGroup);
    auto* upgradeGrid = new QGridLayout(upgrade);
    // The package source is chosen at start; Browse and Start both branch on this radio button.
    auto* package = Make<QRadioButton>(kIdPackage);
    package->setChecked(true);
    upgradeGrid->addWidget(package, 0, 0);
    upgradeGrid->addWidget(Make<QRadioButton>(kIdFolder), 0, 1);
    auto* path = Make<QLineEdit>(kIdPath);
    // The path is filled only through Browse, and emptied whenever the source changes.
    MarkReadOnly(path);
    upgradeGrid->addWidget(path, 1, 0, 1, 2);
    upgradeGrid->addWidget(Make<QPushButton>(kIdBrowse), 1, 2);
    upgradeGrid->addWidget(Make<QPushButton>(kIdStart), 2, 2);
    upgradeGrid->setColumnStretch(1, 1);
    lower->addWidget(upgrade, 1);
    root->addLayout(lower);
    // Connection needs every control to exist already, since it looks each one up by id.
    ConnectControls();
}

void CLS_BatchUpdate::ConnectControls()
{
    // Each command button is paired with the page method that its click runs.
    const std::pair<int, void (CLS_BatchUpdate::*)()> actions[] = {
        {kIdRefresh, &CLS_BatchUpdate::Refresh}, {kIdLogin, &CLS_BatchUpdate::Login},
        {kIdLogout, &CLS_BatchUpdate::Logout},   {kIdAdd, &CLS_BatchUpdate::OpenAddDialog},
        {kIdDelete, &CLS_BatchUpdate::Delete},   {kIdSetup, &CLS_BatchUpdate::Setup},
        {kIdBrowse, &CLS_BatchUpdate::Browse},   {kIdStart, &CLS_BatchUpdate::Start},
    };
    // A press during the refresh notice ends the notice and is carried out.
    for (const auto& [id, action] : actions)
        connect(static_cast<QPushButton*>(Control(id)), &QPushButton::clicked, this, [this, action = action] {
            // Pressing a command while the notice is up first marks every load report as received,
            // then runs the command.
            if (m_reportTimer.isActive())
                OnReportWaitEnded();
            (this->*action)();
        });
    // The filter boxes tick or untick the rows whose kernel column contains either of two words.
    auto* dvr = static_cast<QCheckBox*>(Control(kIdDvrNvr));
    auto* nvs = static_cast<QCheckBox*>(Control(kIdNvsIpc));
    connect(dvr, &QCheckBox::clicked, this,
            [this, dvr] { OnFilterBox(dvr, QStringLiteral("DVR"), QStringLiteral("NVR")); });
    connect(nvs, &QCheckBox::clicked, this,
            [this, nvs] { OnFilterBox(nvs, QStringLiteral("NVS"), QStringLiteral("IPC")); });
    connect(static_cast<QCheckBox*>(Control(kIdSelectAll)), &QCheckBox::clicked, this, &CLS_BatchUpdate::OnSelectAll);
    // A package file and a folder are not interchangeable, so switching the source empties the
    // path.
    for (int id : {kIdPackage, kIdFolder})
        connect(static_cast<QRadioButton*>(Control(id)), &QRadioButton::clicked, this,
                [this] { static_cast<QLineEdit*>(Control(kIdPath))->clear(); });
    // Manual ticks reach OnItemChanged, which keeps the three boxes in step with the rows.
    connect(m_list, &QTreeWidget::itemChanged, this, &CLS_BatchUpdate::OnItemChanged);
    connect(m_list->header(), &QHeaderView::sectionClicked, this,
            [this](int column) { SortListByColumn(column, m_sortState); });
}

// --- Texts -----------------------------------------------------------------------

void CLS_BatchUpdate::RefreshTexts(int)
{
    ApplyTexts();
}

// Reloads the remembered addresses, then sets column titles and widths, captions and accessible
// names in the current language.
void CLS_BatchUpdate::ApplyTexts()
{
    ReadRememberedAddresses();
    for (int column = 0; column < UpgradeEngine::kColumnCount; ++column) {
        const ColumnSpec& spec = kColumns[column];
        if (m_list->headerItem())
            m_list->headerItem()->setText(column, GetText(spec.title));
        // Sample text for the widest value, so that a full MAC or IPv4 address fits its column.
        const QString widest = column == UpgradeEngine::kColMac  ? QStringLiteral("DD:DD:DD:DD:DD:DD")
                               : column == UpgradeEngine::kColIp ? QStringLiteral("255.255.255.255")
                                                                 : QString();
        m_list->header()->resizeSection(column, ColumnWidthFor(m_list, GetText(spec.title), spec.width, widest));
    }
    static const std::pair<int, unsigned> captions[] = {
        {kIdSelectAll, 3012}, {kIdRefresh, 2013},    {kIdLogin, 40098},  {kIdLogout, 40099},       {kIdAdd, 40057},
        {kIdDelete, 40058},   {kIdBeginLabel, 3015}, {kIdHint, 40061},   {kIdDefaultLabel, 40062}, {kIdRedNote, 40077},
        {kIdSetup, 40063},    {kIdPackage, 40064},   {kIdFolder, 40065}, {kIdBrowse, 40066},       {kIdStart, 40067},
    };
    // A caption is set on a label or a button; a control of any other type is skipped.
    for (const auto& [id, text] : captions) {
        QWidget* control = Control(id);
        if (auto* label = qobject_cast<QLabel*>(control))
            label->setText(GetText(text));
        else if (auto* button = qobject_cast<QAbstractButton*>(control))
            button->setText(GetText(text));
    }
    // The family names stay the same in every language.
    static_cast<QAbstractButton*>(Control(kIdDvrNvr))->setText(QStringLiteral("DVR/NVR"));
    static_cast<QAbstractButton*>(Control(kIdNvsIpc))->setText(QStringLiteral("NVS/IPC"));
    static_cast<QGroupBox*>(Control(kIdReservedGroup))->setTitle(GetText(40059));
    static_cast<QGroupBox*>(Control(kIdUpgradeGroup))->setTitle(GetText(2003));
    // Controls without a caption of their own are named for assistive tools.
    m_list->setAccessibleName(GetText(46002));
    Control(kIdPath)->setAccessibleName(GetText(46003));
    m_startIp->setAccessibleName(GetText(3015));
    m_defaultIpEdit->setAccessibleName(GetText(40062));
    UpdateCounters();
}

// m_defaultIp, the edit box and the engine all take the same stored default address.
void CLS_BatchUpdate::ReadRememberedAddresses()
{
    m_startIp->setText(RememberedAddress(kStartKey));
    m_defaultIp = RememberedAddress(kDefaultKey);
    m_defaultIpEdit->setText(m_defaultIp);
    m_engine->SetDefaultIp(m_defaultIp);
}

QString CLS_BatchUpdate::RememberedAddress(const QString& key) const
{
    // A missing file or key reads as an empty string.
    return IniFile(RememberedAddressesPath()).ReadString(kSection, key, QString());
}

void CLS_BatchUpdate::UpdateCounters()
{
    // Checked count and total, each after its own caption and a full-width colon; with 3 of 10
    // rows checked this reads caption：3/caption：10.
    static_cast<QLabel*>(Control(kIdCounters))
        ->setText(QStringLiteral("%1\uFF1A%2/%3\uFF1A%4")
                      .arg(GetText(40049))
                      .arg(CheckedRowCount())
                      .arg(GetText(40051))
                      .arg(m_list->topLevelItemCount()));
}

void CLS_BatchUpdate::Note(const QString& text)
{
    Prompt::Message(this, text, GetText(40032), QMessageBox::Warning);
}

// --- Showing, loading, clearing -------------------------------------------------

void CLS_BatchUpdate::showEvent(QShowEvent* event)
{
    CLS_BasePage::showEvent(event);
    if (event->spontaneous())
        return; // the main window came back from the task bar: nothing changed
    // A show that the program asks for rebuilds the list from the registry, reloads the addresses,
    // unticks both filter boxes and lets RecomputeBoxes set the select-all box.
    Clear();
    Load();
    ReadRememberedAddresses();
    static_cast<QCheckBox*>(Control(kIdNvsIpc))->setChecked(false);
    static_cast<QCheckBox*>(Control(kIdDvrNvr))->setChecked(false);
    RecomputeBoxes();
}

void CLS_BatchUpdate::hideEvent(QHideEvent* event)
{
    // A hide that the program asks for logs every row off and empties the list; minimising the
    // main window keeps everything.
    CLS_BasePage::hideEvent(event);
    if (!event->spontaneous())
        Clear();
}

void CLS_BatchUpdate::Load()
{
    // A snapshot of the registry; later discovery changes do not touch the rows made from it.
    const std::vector<DeviceRecord> copies = DiscoveryEngine::Instance().CopyAllDevices();
    // An empty registry adds nothing: no logons are scheduled and no notice is shown.
    if (copies.empty())
        return;
    // Painting is held off while rows are added in bulk, then turned back on at the end.
    m_list->setUpdatesEnabled(false);
    // The addresses of devices found by our own discovery, used below to drop ONVIF duplicates.
    QStringList ourAddresses;
    for (const DeviceRecord& record : copies) {
        if (record.info.deviceType != DeviceEvents::kOnvifDeviceType)
            ourAddresses << AddressOf(record.info);
    }
    for (const DeviceRecord& record : copies) {
        const bool onvif = record.info.deviceType == DeviceEvents::kOnvifDeviceType;
        // A device that answers our discovery too is upgraded by our own
        // protocol, once.
        if (onvif && ourAddresses.contains(AddressOf(record.info)))
            continue;
        // Each row owns its own copy of the record and the task built from it.
        auto row = std::make_unique<Row>();
        row->record = record;
        const DeviceSearchInfo& info = record.info;
        UpgradeTask& task = row->task;
        task.ip = AddressOf(info);
        task.mac = QString::fromLatin1(info.mac, static_cast<int>(strnlen(info.mac, sizeof info.mac)));
        task.mask = QString::fromLatin1(info.mask, static_cast<int>(strnlen(info.mask, sizeof info.mask)));
        task.dns = QString::fromLatin1(info.dns, static_cast<int>(strnlen(info.dns, sizeof info.dns)));
        task.homeGateway =
            QString::fromLatin1(info.gateway, static_cast<int>(strnlen(info.gateway, sizeof info.gateway)));
        // The working gateway and address start out equal to the home values that were discovered.
        task.gateway = task.homeGateway;
        task.homeIp = task.ip;
        // What discovery tells of an ONVIF camera is its hardware, not its
        // firmware: the camera's upgrade reads the firmware itself.
        if (!onvif)
            task.kernelVersion = QString::fromUtf8(
                info.kernelVersion, static_cast<int>(strnlen(info.kernelVersion, sizeof info.kernelVersion)));
        // ONVIF devices are reached on their HTTP port; our own devices on their service port.
        task.port = onvif ? info.httpPort : info.servicePort;
        task.protocol = onvif ? ProtocolKind::Onvif : ProtocolKind::Ours;
        // Rows copied from the registry are marked 1 here; rows added by hand are marked 0.
        task.sharedCopy = 1;
        UpgradeEngine::PrepareTask(task);
        // Cell texts in column order, starting with the 1-based row number, so the third row added
        // reads 3.
        const QStringList texts = {QString::number(m_list->topLevelItemCount() + 1),
                                   GetText(3029),
                                   task.ip,
                                   task.kernelVersion,
                                   QString(),
                                   QString(),
                                   QString(),
                                   task.mac,
                                   task.mask,
                                   task.dns,
                                   task.homeGateway,
                                   QString::number(info.servicePort),
                                   QString::number(info.clientPort),
                                   GetDeviceTypeName(info.deviceType)};
        AddRow(std::move(row), texts);
    }
    // A 1 ms delay runs LoginFirstRows once control is back in the event loop, after the rows are
    // in place.
    m_loginTimer.start(1);
    // Counts every registry copy, including ONVIF devices skipped as duplicates.
    m_devicesLoaded = static_cast<int>(copies.size());
    // After kReportWaitMs the notice closes even if some logon reports never arrived.
    m_reportTimer.start(kReportWaitMs);
    m_progress->SetTexts(GetText(2003), GetText(40069));
    m_progress->ShowNotice();
    m_list->setUpdatesEnabled(true);
}

// Ties a new Row to a new tree item and hands its ownership to m_rows.
QTreeWidgetItem* CLS_BatchUpdate::AddRow(std::unique_ptr<Row> row, const QStringList& texts)
{
    auto* item = new QTreeWidgetItem(texts);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    // Signals are blocked so that setting the check box does not reach OnItemChanged.
    const QSignalBlocker block(m_list);
    item->setCheckState(0, Qt::Unchecked);
    // The Row lives on the heap, so its address stays valid after the unique_ptr is moved into
    // m_rows.
    item->setData(0, kRowRole, QVariant::fromValue(reinterpret_cast<quintptr>(row.get())));
    row->record.attachment = &row->task;
    m_list->addTopLevelItem(item);
    // The row index is the item's position at the time it is inserted.
    row->record.rowIndex = m_list->indexOfTopLevelItem(item);
    row->task.row = row->record.rowIndex;
    m_items.insert(&row->task, item);
    // Needs the m_items entry made just above; it copies the task's states onto the new item.
    StateChanged(&row->task);
    m_rows.push_back(std::move(row));
    return item;
}

void CLS_BatchUpdate::LoginFirstRows()
{
    // Only the first kFirstLogins rows, or fewer if the list is shorter.
    for (int index = 0; index < std::min(kFirstLogins, m_list->topLevelItemCount()); ++index) {
        if (Row* row = RowOf(m_list->topLevelItem(index))) {
            LogOn(row->task);
            // A short pause between logons so they are made one after another.
            WaitWithMessages(nullptr, 10);
        }
    }
}

bool CLS_BatchUpdate::LogOn(UpgradeTask& task)
{
    // A negative id means the logon failed. Only the too-long-credentials case, flagged by
    // EMSGSIZE in errno, is reported here; any other failure returns true.
    task.logonId = task.LogOn();
    if (task.logonId >= 0 || errno != EMSGSIZE)
        return true;
    // The credential is looked up only to pick the text that names which part was too long.
    const DeviceCredential credential = CredentialStore::Instance().For(task.CredentialKey());
    WriteLogEntry(kLogFail, task.LogName(), GetText(credential.TooLongTextId()), EMSGSIZE);
    return false;
}

void CLS_BatchUpdate::OnLogonReport(int logonId, int state, int reason)
{
    // Checked once the report has returned to the library; a run goes on
    // with the device only after that.
    if (state == DeviceEvents::kLoggedIn) {
        // Queued so that the check runs after this call returns.
        QMetaObject::invokeMethod(
            this, [this, logonId] { CheckListedDevice(logonId); }, Qt::QueuedConnection);
        return;
    }
    // Every state other than logged in goes straight to the engine.
    m_engine->OnLogonState(logonId, state, reason);
    // Only a refusal for wrong credentials offers to enter the device's own credentials.
    if (!DeviceEvents::IsWrongCredentials(state, reason))
        return;
    for (UpgradeTask* task : Tasks()) {
        if (task->logonId != logonId)
            continue;
        // The row may be gone by the time the credentials are entered.
        const auto retry = [this, task] {
            const std::vector<UpgradeTask*> tasks = Tasks();
            if (std::find(tasks.begin(), tasks.end(), task) != tasks.end())
                LogOn(*task);
        };
        m_credentialPrompter->Offer(task->CredentialKey(), task->LogName(),
                                    GetText(DeviceEvents::RefusalTextId(reason)), retry);
        return;
    }
}

// Negative ids never match; the first row holding the id wins.
UpgradeTask* CLS_BatchUpdate::TaskOfLogon(int logonId) const
{
    if (logonId < 0)
        return nullptr;
    for (UpgradeTask* task : Tasks())
        if (task->logonId == logonId)
            return task;
    return nullptr;
}

// Two devices may share an address: the one that answered must be the one
// listed, or the run would upgrade a device the user did not choose.
void CLS_BatchUpdate::CheckListedDevice(int logonId)
{
    const UpgradeTask* listed = TaskOfLogon(logonId);
    if (!listed)
        return;
    // The MAC is copied out before the wait, because the task may be freed while events are being
    // processed.
    const QString mac = listed->mac;
    bool answers = true;
    // The check runs while messages are processed, so rows may be deleted or reloaded in the
    // meantime.
    RunWithMessages([&] { answers = DeviceAccess::Instance().AnswersAs(logonId, mac); });
    UpgradeTask* task = TaskOfLogon(logonId); // the row may have gone meanwhile
    if (!task)
        return;
    // A matching MAC completes the logon for the engine; a different device at that address is
    // refused.
    if (answers)
        m_engine->OnLogonState(logonId, DeviceEvents::kLoggedIn);
    else
        m_engine->RefuseWrongDevice(task);
}

// Ends the wait for logon reports early: with 12 devices loaded, the count of reports received
// becomes 12 at once.
void CLS_BatchUpdate::OnReportWaitEnded()
{
    m_reportTimer.stop();
    m_reportsReceived = m_devicesLoaded.load();
    m_progress->hide();
}

// Unticks all three boxes and resets the report count; the reload itself waits kRefreshDelayMs.
void CLS_BatchUpdate::Refresh()
{
    for (int id : {kIdSelectAll, kIdDvrNvr, kIdNvsIpc})
        static_cast<QCheckBox*>(Control(id))->setChecked(false);
    m_reportsReceived = 0;
    m_reloadTimer.start(kRefreshDelayMs);
}

// Logs off each row and resets its states, and the engine forgets each task before the rows that
// own the tasks are freed.
void CLS_BatchUpdate::Clear()
{
    for (int index = 0; index < m_list->topLevelItemCount(); ++index) {
        Row* row = RowOf(m_list->topLevelItem(index));
        if (!row)
            continue;
        DeviceAccess::Instance().LogoffDevice(row->task.logonId);
        m_engine->SetRowLogonState(&row->task, DeviceEvents::kNotLoggedIn);
        m_engine->SetRowUpgradeState(&row->task, UpgradeTask::kIdle);
        m_engine->Forget(&row->task);
    }
    // The task map is emptied before the items are deleted, so no task is left pointing at a
    // deleted item.
    m_items.clear();
    const QSignalBlocker block(m_list);
    m_list->clear();
    // The Rows are freed only after no item holds their addresses any more.
    m_rows.clear();
    UpdateCounters();
}

// --- Rows and tasks ----------------------------------------------------------------

CLS_BatchUpdate::Row* CLS_BatchUpdate::RowOf(QTreeWidgetItem* item) const
{
    // A null item, or an item with no stored address, gives null.
    return item ? reinterpret_cast<Row*>(item->data(0, kRowRole).value<quintptr>()) : nullptr;
}

UpgradeTask* CLS_BatchUpdate::TaskOfRow(int row) const
{
    Row* entry = RowOf(m_list->topLevelItem(row));
    return entry ? &entry->task : nullptr;
}

const DeviceRecord* CLS_BatchUpdate::RecordOfRow(int row) const
{
    Row* entry = RowOf(m_list->topLevelItem(row));
    return entry ? &entry->record : nullptr;
}

QTreeWidgetItem* CLS_BatchUpdate::ItemOf(const UpgradeTask* task) const
{
    return m_items.value(task);
}

// A snapshot of the tasks in list order; items without a Row are skipped.
std::vector<UpgradeTask*> CLS_BatchUpdate::Tasks() const
{
    std::vector<UpgradeTask*> tasks;
    tasks.reserve(static_cast<size_t>(m_list->topLevelItemCount()));
    for (int index = 0; index < m_list->topLevelItemCount(); ++index)
        if (Row* row = RowOf(m_list->topLevelItem(index)))
            tasks.push_back(&row->task);
    return tasks;
}

bool CLS_BatchUpdate::IsChecked(const UpgradeTask* task) const
{
    const QTreeWidgetItem* item = ItemOf(task);
    return item && item->checkState(0) == Qt::Checked;
}

// Sets a cell that the engine writes; signals are blocked so the change does not reach
// OnItemChanged.
void CLS_BatchUpdate::SetCell(UpgradeTask* task, int column, const QString& text)
{
    if (QTreeWidgetItem* item = ItemOf(task)) {
        const QSignalBlocker block(m_list);
        item->setText(column, text);
        // A version that joins the old one, a reason in words: both stay
        // readable whole.
        GrowColumnToFit(item, column);
    }
}

// Copies the task's upgrade and logon states onto the item for the delegate, and updates the run
// count while a run is going.
void CLS_BatchUpdate::StateChanged(UpgradeTask* task)
{
    if (QTreeWidgetItem* item = ItemOf(task)) {
        const QSignalBlocker block(m_list);
        item->setData(UpgradeEngine::kColProgress, kUpgradeStateRole, task->state);
        item->setData(UpgradeEngine::kColLogin, kLogonStateRole, task->logonState);
    }
    if (m_engine && m_engine->IsRunning())
        ShowRunCount();
    // Repaints the view so the delegate colours cells by the new states.
    m_list->viewport()->update();
}

void CLS_BatchUpdate::RunEnded()
{
    if (m_progress->isVisible())
        m_progress->hide();
    WriteUpgradeSummary();
}

// Shows the position of the device now being worked on. With 5 checked and 2 finished it shows
// 3/5; once all 5 have finished, the min keeps it at 5/5.
void CLS_BatchUpdate::ShowRunCount()
{
    int total = 0;
    int finished = 0;
    for (const UpgradeTask* task : Tasks()) {
        if (!IsChecked(task))
            continue;
        ++total;
        finished += task->finished != UpgradeTask::kRunning ? 1 : 0;
    }
    m_progress->SetCount(std::min(finished + 1, total), total);
}

// Counts only checked rows: done rows as succeeded, failed rows with their progress text, and all
// others as skipped.
void CLS_BatchUpdate::WriteUpgradeSummary()
{
    int succeeded = 0;
    int skipped = 0;
    QStringList failed;
    for (UpgradeTask* task : Tasks()) {
        if (!IsChecked(task))
            continue;
        if (task->finished == UpgradeTask::kEndedDone)
            ++succeeded;
        else if (task->finished == UpgradeTask::kEndedFailed)
            failed << QStringLiteral("%1 (%2)").arg(task->LogName(), ItemOf(task)->text(UpgradeEngine::kColProgress));
        else
            ++skipped;
    }
    WriteRunSummary(kTxtUpgradeSummary, succeeded, failed, skipped);
}

int CLS_BatchUpdate::CheckedRowCount() const
{
    int checked = 0;
    for (int index = 0; index < m_list->topLevelItemCount(); ++index)
        checked += m_list->topLevelItem(index)->checkState(0) == Qt::Checked ? 1 : 0;
    return checked;
}

// --- Check boxes -------------------------------------------------------------------

void CLS_BatchUpdate::OnFilterBox(QCheckBox* box, const QString& first, const QString& second)
{
    // The flag for the box that was clicked mutes OnItemChanged while its rows are being ticked.
    bool& flag = box == Control(kIdDvrNvr) ? m_settingDvr : m_settingNvs;
    flag = true;
    const Qt::CheckState state = box->isChecked() ? Qt::Checked : Qt::Unchecked;
    for (int index = 0; index < m_list->topLevelItemCount(); ++index) {
        QTreeWidgetItem* item = m_list->topLevelItem(index);
        const QString kernel = item->text(UpgradeEngine::kColKernel);
        // A substring test: a kernel text containing NVR anywhere counts as that family.
        if (kernel.contains(first) || kernel.contains(second))
            item->setCheckState(0, state);
    }
    const int rows = m_list->topLevelItemCount();
    // Select-all is ticked only when the list has rows and every one of them is checked.
    static_cast<QCheckBox*>(Control(kIdSelectAll))->setChecked(rows > 0 && CheckedRowCount() == rows);
    flag = false;
    UpdateCounters();
}

void CLS_BatchUpdate::OnSelectAll()
{
    // setChecked on the family boxes does not emit clicked, so OnFilterBox does not run from here.
    m_settingAll = true;
    const bool on = static_cast<QCheckBox*>(Control(kIdSelectAll))->isChecked();
    for (int index = 0; index < m_list->topLevelItemCount(); ++index)
        m_list->topLevelItem(index)->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
    static_cast<QCheckBox*>(Control(kIdDvrNvr))->setChecked(on);
    static_cast<QCheckBox*>(Control(kIdNvsIpc))->setChecked(on);
    m_settingAll = false;
    UpdateCounters();
}

void CLS_BatchUpdate::OnItemChanged(QTreeWidgetItem*, int column)
{
    // Ignores changes made by the box handlers and changes to any column other than the check box
    // column.
    if (m_settingAll || m_settingDvr || m_settingNvs || column != 0)
        return;
    RecomputeBoxes();
}

// A family box is ticked only when it has at least one row and every row of it is checked; for
// example, two DVR rows with one checked leave the DVR/NVR box off.
void CLS_BatchUpdate::RecomputeBoxes()
{
    bool anyDvr = false, allDvr = true, anyNvs = false, allNvs = true;
    for (int index = 0; index < m_list->topLevelItemCount(); ++index) {
        const QTreeWidgetItem* item = m_list->topLevelItem(index);
        const QString kernel = item->text(UpgradeEngine::kColKernel);
        const bool checked = item->checkState(0) == Qt::Checked;
        if (kernel.contains(QLatin1String("DVR")) || kernel.contains(QLatin1String("NVR"))) {
            anyDvr = true;
            allDvr = allDvr && checked;
        }
        if (kernel.contains(QLatin1String("NVS")) || kernel.contains(QLatin1String("IPC"))) {
            anyNvs = true;
            allNvs = allNvs && checked;
        }
    }
    const int rows = m_list->topLevelItemCount();
    static_cast<QCheckBox*>(Control(kIdDvrNvr))->setChecked(anyDvr && allDvr);
    static_cast<QCheckBox*>(Control(kIdNvsIpc))->setChecked(anyNvs && allNvs);
    static_cast<QCheckBox*>(Control(kIdSelectAll))->setChecked(rows > 0 && CheckedRowCount() == rows);
    UpdateCounters();
}

// --- Commands ----------------------------------------------------------------------

void CLS_BatchUpdate::Setup()
{
    // A start address whose text equals that text is refused with a note, and nothing is saved.
    if (m_startIp->AddressText() == GetText(232)) {
        Note(GetText(220));
        return;
    }
    m_defaultIp = m_defaultIpEdit->AddressText();
    m_engine->SetDefaultIp(m_defaultIp);
    // The file is recreated empty, then both addresses are written to it.
    IniFile file(RememberedAddressesPath());
    file.CreateEmpty();
    file.WriteString(kSection, kStartKey, m_startIp->AddressText());
    file.WriteString(kSection, kDefaultKey, m_defaultIp);
}

bool CLS_BatchUpdate::IsPackageSource() const
{
    return static_cast<QRadioButton*>(Control(kIdPackage))->isChecked();
}

void CLS_BatchUpdate::Browse()
{
    auto* path = static_cast<QLineEdit*>(Control(kIdPath));
    // A package source picks a single .box or .bin file; a cancelled dialog keeps the old path.
    if (IsPackageSource()) {
        const QString chosen =
            Prompt::OpenFileName(this, GetText(40066), QStringLiteral("box Files (*.box);;bin Files (*.bin)"));
        if (!chosen.isEmpty())
            path->setText(chosen);
        return;
    }
    // The folder dialog opens at the current path's folder; only a return value of 1 replaces the
    // path.
    QString folder = GetFolderOfPath(path->text());
    if (BrowseForFolder(this, folder) == 1)
        path->setText(folder);
}

void CLS_BatchUpdate::Start()
{
    // Checks run in order; the first one that fails shows a note and returns before any task is
    // reset.
    const int checked = CheckedRowCount();
    if (checked > kMaxRunDevices) {
        Note(QStringLiteral("%1%2%3").arg(GetText(221)).arg(kMaxRunDevices).arg(GetText(222)));
        return;
    }
    if (checked == 0) {
        Note(GetText(223));
        return;
    }
    std::array<int, 4> octets{};
    // A start address that GetAddress cannot read is refused.
    if (m_startIp->GetAddress(octets) == 0) {
        Note(GetText(224));
        return;
    }
    const QString defaultIp = m_defaultIpEdit->AddressText();
    for (UpgradeTask* task : Tasks()) {
        // A checked row that is not logged in blocks the run, unless it sits on the default
        // address.
        if (IsChecked(task) && task->logonState == DeviceEvents::kNotLoggedIn && task->ip != defaultIp) {
            Note(GetText(229));
            return;
        }
    }
    const QString path = static_cast<QLineEdit*>(Control(kIdPath))->text();
    if (path.isEmpty()) {
        Note(GetText(230));
        return;
    }
    const bool package = IsPackageSource();
    // Every task is reset, not only the checked ones, before files are assigned.
    for (UpgradeTask* task : Tasks())
        task->Reset();
    if (!package) {
        // Every file in the folder, hidden and system files included, in no particular order;
        // subfolders are left out.
        const QFileInfoList entries =
            QDir(path).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
        for (const QFileInfo& entry : entries)
            m_engine->AssignFiles(entry.filePath(), true);
    } else {
        // The extension test is case-sensitive: fw.v2.box gives .box and passes, fw.BIN is
        // refused, and a path with no dot gives an empty extension.
        const int dot = path.lastIndexOf(u'.');
        const QString extension = dot < 0 ? QString() : path.mid(dot);
        if (extension != QLatin1String(".bin") && extension != QLatin1String(".box")) {
            Note(GetText(231));
            return;
        }
        m_engine->AssignFiles(path, false);
    }
    // Declining either question returns with the tasks already reset and the files already
    // assigned.
    if (!ConfirmSharedAddresses() || !Prompt::Question(this, GetText(40083), GetText(40032)))
        return;
    m_progress->SetTexts(GetText(2003), GetText(40068));
    m_progress->show();
    // The engine starts from the start address, hands out addresses from there and takes the
    // devices in turn.
    m_engine->StartRun(m_startIp->AddressText());
}

bool CLS_BatchUpdate::ConfirmSharedAddresses()
{
    // Devices on the factory default IP are moved to reserved addresses by
    // their MAC before their login: theirs is no shared address.
    const QString defaultIp = m_defaultIpEdit->AddressText();
    std::vector<SharedAddresses::ListedDevice> devices;
    for (UpgradeTask* task : Tasks())
        if (task->ip != defaultIp || task->mac.isEmpty())
            devices.push_back({task->ip, task->mac, IsChecked(task)});
    const QSet<QString> shared = SharedAddresses::Shared(devices);
    for (int index = 0; index < m_list->topLevelItemCount(); ++index)
        if (Row* row = RowOf(m_list->topLevelItem(index)); row && shared.contains(row->task.ip))
            row->record.conflictState = SharedAddresses::kSameIpConflict;
    m_list->viewport()->update();
    const QStringList checked = SharedAddresses::CheckedOnShared(devices);
    // With no checked device on a shared address, the run goes on without asking.
    return checked.isEmpty() ||
           Prompt::Question(this, SharedAddresses::Question(checked), GetText(40032), QMessageBox::Warning);
}

// Logs on every checked row unless the session limit would be passed.
void CLS_BatchUpdate::Login()
{
    // The sessions there would be after this login: every row logged in now
    // or ticked now, each counted once (as batch setup counts them).
    int sessions = 0;
    for (UpgradeTask* task : Tasks())
        sessions += task->logonState == DeviceEvents::kLoggedIn || IsChecked(task) ? 1 : 0;
    // The limit applies only when at least one row is checked.
    if (CheckedRowCount() > 0 && sessions > kMaxLogins) {
        Note(GetText(40097));
        return;
    }
    for (UpgradeTask* task : Tasks()) {
        if (!IsChecked(task))
            continue;
        // The first checked row whose credentials are too long stops the loop; the rows before it
        // are already logging on.
        if (!LogOn(*task)) {
            Note(GetText(kTxtCredentialsTooLong));
            return;
        }
    }
}

// Logs off only the checked rows; they stay listed, idle and logged out.
void CLS_BatchUpdate::Logout()
{
    for (UpgradeTask* task : Tasks()) {
        if (!IsChecked(task))
            continue;
        DeviceAccess::Instance().LogoffDevice(task->logonId);
        m_engine->SetRowLogonState(task, DeviceEvents::kNotLoggedIn);
        m_engine->SetRowUpgradeState(task, UpgradeTask::kIdle);
    }
}

// The item must carry a Row; Delete skips items that do not. The engine forgets the task before
// the item goes.
void CLS_BatchUpdate::RemoveRow(QTreeWidgetItem* item)
{
    Row* row = RowOf(item);
    m_engine->Forget(&row->task);
    m_items.remove(&row->task);
    const QSignalBlocker block(m_list);
    // Deleting the item also takes it out of the tree.
    delete item;
    // Records copied from the registry stay in the buffer until the next
    // load; a record made for a device added by hand goes with its row.
    if (row->addedByHand)
        m_rows.erase(
            std::find_if(m_rows.begin(), m_rows.end(), [row](const auto& entry) { return entry.get() == row; }));
}

void CLS_BatchUpdate::Delete()
{
    // Walks backwards so that removing an item does not shift the indexes still to be visited.
    for (int index = m_list->topLevelItemCount() - 1; index >= 0; --index) {
        QTreeWidgetItem* item = m_list->topLevelItem(index);
        Row* row = RowOf(item);
        if (!row || item->checkState(0) != Qt::Checked)
            continue;
        DeviceAccess::Instance().LogoffDevice(row->task.logonId);
        RemoveRow(item);
    }
    for (int id : {kIdDvrNvr, kIdNvsIpc, kIdSelectAll})
        static_cast<QCheckBox*>(Control(id))->setChecked(false);
    UpdateCounters();
}

void CLS_BatchUpdate::OpenModifyDialog()
{
    // -1 when nothing is selected; the dialog then opens with an empty task.
    const int first = FirstSelectedRow(m_list);
    m_modifyRow = first;
    const UpgradeTask* task = first >= 0 ? TaskOfRow(first) : nullptr;
    m_modifyDialog->SetTask(task ? *task : UpgradeTask{});
    m_modifyDialog->open();
}

void CLS_BatchUpdate::OpenAddDialog()
{
    m_addDialog->open();
}

void CLS_BatchUpdate::OnDeviceAdded(std::unique_ptr<UpgradeTask> added)
{
    if (!added)
        return;
    // A device whose address text equals that of a listed row is dropped.
    for (UpgradeTask* task : Tasks())
        if (task->ip == added->ip)
            return;
    auto row = std::make_unique<Row>();
    row->addedByHand = true;
    UpgradeTask& task = row->task;
    // The task is copied, then its run and logon states are reset.
    task = *added;
    task.state = UpgradeTask::kIdle;
    task.logonState = DeviceEvents::kNotLoggedIn;
    task.sharedCopy = 0;
    // The port the user gave in the add dialog; the usual service port when
    // there was none that can be used.
    if (task.port <= 0 || task.port > 65535)
        task.port = CLS_AddDevice::kDefaultPort;
    UpgradeEngine::PrepareTask(task);
    // Taken before the move; moving the unique_ptr does not move the Row.
    UpgradeTask* listed = &task;
    // Only the row number, the logon text and the address are filled; the other cells stay empty.
    QStringList texts(UpgradeEngine::kColumnCount);
    texts[0] = QString::number(m_list->topLevelItemCount() + 1);
    texts[1] = GetText(3029);
    texts[2] = task.ip;
    AddRow(std::move(row), texts);
    UpdateCounters();
    int loggedIn = 0;
    for (const UpgradeTask* other : Tasks())
        loggedIn += other->logonState == DeviceEvents::kLoggedIn ? 1 : 0;
    // Logs the device on right away only while fewer than kMaxLogins rows are logged in.
    if (loggedIn < kMaxLogins) {
        DeviceAccess::Instance().PrepareLogons();
        LogOn(*listed);
    }
    m_list->viewport()->update();
}

// --- Notifications ------------------------------------------------------------------

void CLS_BatchUpdate::OnDeviceNotice(const DeviceEvents::Notice& notice)
{
    // Runs on a library thread: only the atomic counter is touched here, and everything else is
    // forwarded.
    const int logonId = notice.sessionId;
    const int detail = notice.detail;
    if (notice.code == DeviceEvents::kNoticeLogonState) {
        ++m_reportsReceived;
        const int param = notice.param;
        // OnLogonReport runs on the user interface thread.
        GuiDispatch::Send(this, [this, logonId, detail, param] { OnLogonReport(logonId, detail, param); });
    } else if (notice.code == DeviceEvents::kNoticeConnectionLost) {
        GuiDispatch::Send(this, [this, logonId] { m_engine->OnConnectionLost(logonId); });
    }
}

// Matches by MAC ignoring case, or by address when the task has no MAC; the first match wins, and
// no match gives an empty string.
QString CLS_BatchUpdate::ReportedKernelVersion(const UpgradeTask& task) const
{
    for (const DeviceRecord& record : DiscoveryEngine::Instance().CopyAllDevices()) {
        const QString mac = QString::fromLatin1(record.info.mac, static_cast<int>(strnlen(record.info.mac, 18)));
        const QString ip = QString::fromLatin1(record.info.ip, static_cast<int>(strnlen(record.info.ip, 16)));
        if (task.mac.isEmpty() ? ip == task.ip : mac.compare(task.mac, Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(record.info.kernelVersion,
                                     static_cast<int>(strnlen(record.info.kernelVersion, 64)));
    }
    return {};
}

bool CLS_BatchUpdate::ProbeAddress(const QString& address) const
{
    // The probe waits up to a second for an answer: ask on a thread of its
    // own so that the page stays responsive meanwhile.
    std::function<bool(const QString&)> probe = m_addressInUse;
    auto answer = std::async(std::launch::async, [probe, address] { return probe(address); });
    // Polls every 5 ms and processes events meanwhile, so other handlers of the page may run
    // before the answer comes.
    while (answer.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return answer.get();
}

// --- Keys and tooltips ----------------------------------------------------------------

void CLS_BatchUpdate::keyPressEvent(QKeyEvent* event)
{
    // Enter opens the modify dialog for the first selected row.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        OpenModifyDialog();
        return;
    }
    CLS_BasePage::keyPressEvent(event);
}

bool CLS_BatchUpdate::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* control = qobject_cast<QWidget*>(watched);
        // Shows the full caption of a control whose text is cut off; the list is left to its own
        // handling.
        if (control && control != m_list && IsTextCutOff(control)) {
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), CaptionOf(control), control);
            return true;
        }
    }
    // The list sees Enter first, so it is caught here; Make installed this filter on the list.
    if (event->type() == QEvent::KeyPress && watched == m_list) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            OpenModifyDialog();
            return true;
        }
    }
    return CLS_BasePage::eventFilter(watched, event);
}
