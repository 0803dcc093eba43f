/*
 * The batch setup page: it lists discovered devices of the served types, logs them in and applies
 * a JSON template to the checked ones. Each row carries a pointer to a DeviceRecord, held either
 * in m_devices (a copy of the discovery list) or in m_handAdded (devices added by hand). Its logon
 * state, setup result, conflict and refusal reason sit in item roles, from which ShowStates draws
 * the state cells. Device library notices arrive on other threads: logon states are passed to
 * OnLogonReport on the GUI thread, while change reports go into m_reports and wake the shared wait
 * event that BatchSetRun waits on. A real show of the page loads the list, and a real hide clears
 * it and logs every row off.
 */
#include "batch/CLS_BatchSet.h"

#include "batch/BatchSetRules.h"
#include "batch/CLS_StartBatchSet.h"
#include "batch/RunSummary.h"
#include "batch/SharedAddresses.h"
#include "batch/TemplateFile.h"
#include "common/CDataTipListCtrl.h"
#include "common/CommonFun.h"
#include "common/CommonUiFun.h"
#include "common/GuiDispatch.h"
#include "common/LanguageManager.h"
#include "common/OperationLog.h"
#include "common/Prompt.h"
#include "common/StateMark.h"
#include "net/TextCopy.h"
#include "common/WaitEvent.h"
#include "devices/CredentialStore.h"
#include "devices/DeviceAccess.h"
#include "discovery/CLS_AddDevice.h"
#include "discovery/CredentialPrompter.h"
#include "discovery/DeviceListRows.h"
#include "discovery/DeviceNameTables.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <cerrno>
#include <cstring>

using namespace BatchSetRules;

namespace {

constexpr unsigned kTxtValueOutOfRange = 4620;
constexpr unsigned kTxtRunSummary = 4622;

// Item roles on column 0 hold a row's record pointer and its states; ShowStates and the handlers
// read these rather than the cell texts.
constexpr int kRecordRole = Qt::UserRole + 1;
constexpr int kLogonStateRole = Qt::UserRole + 2;
constexpr unsigned kTxtCredentialsTooLong = 47009;
constexpr int kSetupRole = Qt::UserRole + 3;
constexpr int kConflictRole = Qt::UserRole + 4;
constexpr int kRefusalRole = Qt::UserRole + 5; // why the device refused the last login (DeviceEvents::RefusalReason)

// Titles and base widths per column, in column order; ApplyTexts widens each column to fit its
// title.
constexpr unsigned kColumnTitles[CLS_BatchSet::kColumnCount] = {1038, 40030, 40041, 1039, 1040, 1041};
constexpr int kColumnWidths[CLS_BatchSet::kColumnCount] = {70, 120, 130, 125, 100, 135};
// The device list has no caption of its own; it is named after the page.
constexpr unsigned kListName = 2002;

constexpr int kLogonReportSendMs = 200;

// Parameter-change types that confirm a batch write.
bool IsBatchChange(int paramType)
{
    return SectionOfChange(paramType) != 0;
}

QColor ColourOf(const Rgb& rgb)
{
    return QColor(rgb.red, rgb.green, rgb.blue);
}

} // namespace

CLS_BatchSet::CLS_BatchSet(QWidget* parent) : CLS_BasePage(kTemplateId, parent)
{
    setObjectName(QString::number(kTemplateId));
    m_credentialPrompter = new CredentialPrompter(this);
    // All three timers fire once per start, and each handler also stops its own timer.
    for (QTimer* timer : {&m_reloadTimer, &m_autoLogonTimer, &m_noticeTimer})
        timer->setSingleShot(true);
    connect(&m_reloadTimer, &QTimer::timeout, this, &CLS_BatchSet::OnReloadTimer);
    connect(&m_autoLogonTimer, &QTimer::timeout, this, &CLS_BatchSet::OnAutoLogonTimer);
    connect(&m_noticeTimer, &QTimer::timeout, this, &CLS_BatchSet::OnNoticeTimer);

    BuildControls();
    // The sort state is filled only after BuildControls, because m_list exists only then; of the
    // numeric flags, only the row-number column's is set.
    m_sortState.list = m_list;
    m_sortState.numericColumns = QVector<int>(kColumnCount, 0);
    m_sortState.numericColumns[kColRow] = 1;
    m_addDialog = std::make_unique<CLS_AddDevice>(this);
    m_addDialog->SetTargetWindow(this);
    m_progress = std::make_unique<CLS_StartBatchSet>(this);
    // ApplyTexts ends with Refresh, so constructing the page already starts the reload timer.
    ApplyTexts();
}

CLS_BatchSet::~CLS_BatchSet()
{
    // Cleared so that OnParamChanged no longer accepts change reports.
    m_visible = false;
}

QPushButton* CLS_BatchSet::Button(int id)
{
    auto* button = new QPushButton(this);
    SetControlId(button, id);
    // Not auto-default, so pressing Enter in the dialog does not press this button.
    button->setAutoDefault(false);
    // The filter lets eventFilter show a cut-off caption whole in a tooltip; m_buttons keeps the
    // button by id for its caption and handler.
    button->installEventFilter(this);
    m_buttons.insert(id, button);
    return button;
}

void CLS_BatchSet::BuildControls()
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(6, 6, 6, 6);

    auto* top = new QHBoxLayout;
    m_selectAllBox = new QCheckBox(this);
    SetControlId(m_selectAllBox, kSelectAllBox);
    m_selectAllBox->installEventFilter(this);
    top->addWidget(m_selectAllBox);
    top->addStretch(1);
    QPushButton* reverse = Button(kReverseButton);
    reverse->hide(); // kept for its handler; the page does not offer it
    top->addWidget(reverse);
    top->addWidget(Button(kRefreshButton));
    root->addLayout(top);

    m_list = new CDataTipListCtrl(this);
    SetControlId(m_list, kDeviceList);
    m_list->setColumnCount(kColumnCount);
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Header clicks sort the list through the connection below, and the last column keeps its own
    // width instead of stretching.
    m_list->header()->setSectionsClickable(true);
    m_list->header()->setStretchLastSection(false);
    root->addWidget(m_list, 1);

    auto* path = new QHBoxLayout;
    m_pathLabel = new QLabel(this);
    SetControlId(m_pathLabel, kPathLabel);
    m_pathLabel->installEventFilter(this);
    m_pathEdit = new QLineEdit(this);
    SetControlId(m_pathEdit, kPathEdit);
    // Read-only, so the path changes only through ChooseTemplate.
    m_pathEdit->setReadOnly(true);
    m_pathLabel->setBuddy(m_pathEdit);
    path->addWidget(m_pathLabel);
    path->addWidget(m_pathEdit, 1);
    path->addWidget(Button(kOpenButton));
    root->addLayout(path);

    auto* actions = new QHBoxLayout;
    m_rebootBox = new QCheckBox(this);
    SetControlId(m_rebootBox, kRebootBox);
    m_rebootBox->installEventFilter(this);
    actions->addWidget(m_rebootBox);
    actions->addStretch(1);
    for (int id : {kConfigButton, kLoginButton, kLogoutButton, kAddButton, kDeleteButton})
        actions->addWidget(Button(id));
    root->addLayout(actions);

    // Connected to clicked, not toggled, so the setChecked calls in OnItemChanged and Delete do
    // not run SelectAll.
    connect(m_selectAllBox, &QCheckBox::clicked, this, &CLS_BatchSet::SelectAll);
    connect(m_list, &QTreeWidget::itemChanged, this, &CLS_BatchSet::OnItemChanged);
    connect(m_list->header(), &QHeaderView::sectionClicked, this, [this](int column) {
        SortListByColumn(column, m_sortState);
        // The indicator follows the order that SortListByColumn left in m_sortState.
        m_list->header()->setSortIndicatorShown(true);
        m_list->header()->setSortIndicator(column, m_sortState.descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    });
    const std::pair<int, void (CLS_BatchSet::*)()> handlers[] = {
        {kReverseButton, &CLS_BatchSet::Reverse},     {kRefreshButton, &CLS_BatchSet::Refresh},
        {kOpenButton, &CLS_BatchSet::ChooseTemplate}, {kConfigButton, &CLS_BatchSet::Config},
        {kLoginButton, &CLS_BatchSet::Login},         {kLogoutButton, &CLS_BatchSet::Logout},
        {kAddButton, &CLS_BatchSet::AddByHand},       {kDeleteButton, &CLS_BatchSet::Delete},
    };
    // A press during the refresh notice ends the notice and is carried out.
    for (const auto& [id, handler] : handlers)
        connect(m_buttons.value(id), &QPushButton::clicked, this, [this, handler = handler] {
            if (m_noticeTimer.isActive())
                OnNoticeTimer();
            (this->*handler)();
        });
}

void CLS_BatchSet::RefreshTexts(int)
{
    ApplyTexts();
}

void CLS_BatchSet::ApplyTexts()
{
    m_selectAllBox->setText(GetText(3012));
    m_rebootBox->setText(GetText(1003));
    m_pathLabel->setText(GetText(1000));
    static const std::pair<int, unsigned> captions[] = {
        {kReverseButton, 2014}, {kRefreshButton, 2013}, {kOpenButton, 1001}, {kConfigButton, 1002},
        {kLoginButton, 40098},  {kLogoutButton, 40099}, {kAddButton, 40057}, {kDeleteButton, 40058},
    };
    for (const auto& [id, text] : captions)
        m_buttons.value(id)->setText(GetText(text));
    m_list->setAccessibleName(GetText(kListName));
    m_pathEdit->setAccessibleName(GetText(1000));

    // Wide enough for each title in the current language and a whole address.
    const QFontMetrics titleMetrics(m_list->header()->font());
    const QFontMetrics cellMetrics(m_list->font());
    for (int column = 0; column < kColumnCount; ++column) {
        const QString title = GetText(kColumnTitles[column]);
        // A title is set directly the first time; later language changes go through
        // SetColumnTitle.
        if (m_list->headerItem()->text(column).isEmpty())
            m_list->headerItem()->setText(column, title);
        else
            SetColumnTitle(m_list, column, title);
        // Example: a title 100 pixels wide gives 124, which beats a base width of 120.
        int width = qMax(kColumnWidths[column], titleMetrics.horizontalAdvance(title) + 24);
        if (column == kColMac)
            width = qMax(width, cellMetrics.horizontalAdvance(QStringLiteral("DD:DD:DD:DD:DD:DD")) + 16);
        else if (column == kColIp)
            width = qMax(width, cellMetrics.horizontalAdvance(QStringLiteral("255.255.255.255")) + 16);
        m_list->header()->resizeSection(column, width);
    }
    // Existing rows redraw their state texts in the new language.
    for (int row = 0; row < m_list->topLevelItemCount(); ++row)
        ShowStates(m_list->topLevelItem(row));
    // The list is then cleared and reloaded after kReloadDelayMs, so the rows come back with the
    // current texts as well.
    Refresh();
}

// ---- The list ----------------------------------------------------------------

DeviceRecord* CLS_BatchSet::Record(QTreeWidgetItem* item) const
{
    // The role holds the record's address as an integer, stored by AddRow; no item gives null. The
    // record must outlive its item: Clear empties the list before m_devices, and Delete removes
    // the item before its hand-added record.
    return item ? reinterpret_cast<DeviceRecord*>(item->data(0, kRecordRole).value<quintptr>()) : nullptr;
}

const DeviceRecord* CLS_BatchSet::RecordOfRow(int row) const
{
    return Record(m_list->topLevelItem(row));
}

bool CLS_BatchSet::LogOn(DeviceRecord& record)
{
    const DeviceCredential credential = CredentialStore::Instance().For(DeviceListRows::CredentialKey(record));
    record.work.logonId = DeviceAccess::Instance().LogonDevice(record.work, credential);
    // Only a failed logon that leaves errno at EMSGSIZE returns false; any other result returns
    // true, with the new logon ID kept in the record.
    if (record.work.logonId >= 0 || errno != EMSGSIZE)
        return true;
    // The credential itself supplies the text number of the too-long message that is logged.
    WriteLogEntry(kLogFail, DeviceListRows::FieldText(record.work.ip), GetText(credential.TooLongTextId()), EMSGSIZE);
    return false;
}

QTreeWidgetItem* CLS_BatchSet::AddRow(DeviceRecord& record, const QString& mac, const QString& typeName)
{
    const int row = m_list->topLevelItemCount();
    DeviceLogonRecord& work = record.work;
    // Each new row starts unset, not logged in and on channel 0, whatever the record held before.
    work.setupResult = kSetupUnset;
    work.logonState = kNotLoggedIn;
    work.channel = 0;
    record.rowIndex = row;
    auto* item = new QTreeWidgetItem;
    // Row numbers are 1-based, so the third row shows "3".
    item->setText(kColRow, QString::number(row + 1));
    item->setText(kColMac, mac);
    item->setText(kColIp, DeviceListRows::FieldText(work.ip));
    item->setText(kColType, typeName);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    // Every row can be checked; Login, Logout, Delete and Config all act on the checked rows.
    item->setCheckState(0, Qt::Unchecked);
    item->setData(0, kRecordRole, QVariant::fromValue(reinterpret_cast<quintptr>(&record)));
    item->setData(0, kLogonStateRole, kNotLoggedIn);
    item->setData(0, kSetupRole, kSetupUnset);
    // The conflict state comes from the record and colours the MAC or IP cell through ShowStates.
    item->setData(0, kConflictRole, record.conflictState);
    ShowStates(item);
    m_list->addTopLevelItem(item);
    return item;
}

// Texts and colours of a row's state cells follow the states kept in its roles.
void CLS_BatchSet::ShowStates(QTreeWidgetItem* item)
{
    // Blocking the list's signals keeps the text and colour changes below from raising
    // itemChanged, and so from rerunning OnItemChanged for every cell.
    const QSignalBlocker block(m_list);
    const int state = item->data(0, kLogonStateRole).toInt();
    const Look logon = LogonStateLook(state);
    const Look setup = SetupResultLook(item->data(0, kSetupRole).toInt());
    const int conflict = item->data(0, kConflictRole).toInt();
    // A refused login says why, in words, where the device gave a reason.
    const unsigned logonText =
        state == kLoginFailed ? DeviceEvents::RefusalTextId(item->data(0, kRefusalRole).toInt()) : logon.textId;
    item->setText(kColLogon, GetText(logonText));
    item->setForeground(kColLogon, ColourOf(logon.colour));
    item->setIcon(kColLogon, StateMarkIcon(state));
    item->setText(kColSetup, GetText(setup.textId));
    item->setForeground(kColSetup, ColourOf(setup.colour));
    GrowColumnToFit(item, kColLogon);
    GrowColumnToFit(item, kColSetup);
    item->setForeground(kColMac, ColourOf(MacColour(conflict)));
    item->setForeground(kColIp, ColourOf(IpColour(conflict)));
}

void CLS_BatchSet::SetLogonState(QTreeWidgetItem* item, int state)
{
    DeviceRecord* record = Record(item);
    if (!record)
        return;
    // A row that is no longer logged in drops its logon ID, so a late report for the old ID no
    // longer finds this row through ItemOfLogon.
    if (state == kNotLoggedIn)
        record->work.logonId = -1;
    record->work.logonState = state;
    item->setData(0, kLogonStateRole, state);
    ShowStates(item);
}

void CLS_BatchSet::SetSetupResult(int row, int result, const QString& prefix)
{
    QTreeWidgetItem* item = m_list->topLevelItem(row);
    DeviceRecord* record = Record(item);
    if (!record)
        return;
    const QString status = GetText(SetupResultLook(result).textId);
    const QString name = DeviceListRows::FieldText(record->work.ip);
    // The template's path and the result, apart.
    const QString line = prefix.isEmpty() ? status : prefix + u' ' + status;
    // An unset result is written to the row without any log entry.
    if (result == kSetupFailed)
        WriteLogEntry(kLogFail, name, line, errno);
    else if (result == kSetupDone)
        WriteLogEntry(kLogSucc, name, line, errno);
    record->work.setupResult = result;
    item->setData(0, kSetupRole, result);
    ShowStates(item);
}

QVector<Row> CLS_BatchSet::RuleRows() const
{
    QVector<Row> rows;
    rows.reserve(m_list->topLevelItemCount());
    for (int row = 0; row < m_list->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = m_list->topLevelItem(row);
        const DeviceRecord* record = Record(item);
        // A row without a record keeps its check state but counts as not logged in.
        rows.push_back(
            {item->checkState(0) == Qt::Checked, record != nullptr, record ? record->work.logonState : kNotLoggedIn});
    }
    return rows;
}

void CLS_BatchSet::Load()
{
    // The page works on its own copy of the discovery list. Rows point into that copy, so
    // m_devices stays unchanged until Clear.
    m_devices = DiscoveryEngine::Instance().CopyAllDevices();
    // An empty copy leaves the list empty and starts neither the timers nor the notice.
    if (m_devices.empty())
        return;
    // Repainting is held off while the rows are added and turned back on at the end.
    m_list->setUpdatesEnabled(false);
    for (DeviceRecord& record : m_devices) {
        const DeviceSearchInfo& info = record.info;
        if (!IsListedType(info.deviceType))
            continue;
        record.work = DeviceLogonRecord{};
        CopyTextCut(record.work.ip, info.ip, sizeof info.ip);
        record.work.port = info.servicePort;
        // sharedCopy 1 marks a record owned by m_devices; Delete frees only records marked 0.
        record.work.sharedCopy = 1;
        AddRow(record, DeviceListRows::FieldText(info.mac), GetDeviceTypeName(info.deviceType));
    }
    // Type names run longer than the column's first width.
    const QFontMetrics cellMetrics(m_list->font());
    int typeWidth = m_list->header()->sectionSize(kColType);
    for (int row = 0; row < m_list->topLevelItemCount(); ++row)
        typeWidth = qMax(typeWidth, cellMetrics.horizontalAdvance(m_list->topLevelItem(row)->text(kColType)) + 16);
    m_list->header()->resizeSection(kColType, typeWidth);
    // This counts the whole copy, listed types or not; IsWaitingForLogons compares the logon
    // reports received against this number.
    m_devicesLoaded = static_cast<int>(m_devices.size());
    // The automatic logon and the end of the notice run later, on their timers.
    m_autoLogonTimer.start(kAutoLogonDelayMs);
    m_noticeTimer.start(kRefreshNoticeMs);
    m_progress->SetTexts(GetText(2002), GetText(40069));
    m_progress->ShowNotice();
    m_list->setUpdatesEnabled(true);
}

void CLS_BatchSet::OnAutoLogonTimer()
{
    m_autoLogonTimer.stop();
    // Example: with 40 rows the first 23 are logged on; with 5 rows, all 5.
    const int rows = qMin(kAutoLogonRows, m_list->topLevelItemCount());
    for (int row = 0; row < rows; ++row)
        if (DeviceRecord* record = Record(m_list->topLevelItem(row)))
            LogOn(*record);
}

void CLS_BatchSet::OnNoticeTimer()
{
    m_noticeTimer.stop();
    // Ending the notice counts every expected report as received, so IsWaitingForLogons turns
    // false even if some reports never came.
    m_reportsReceived = m_devicesLoaded;
    m_progress->hide();
}

void CLS_BatchSet::Clear()
{
    for (int row = 0; row < m_list->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = m_list->topLevelItem(row);
        if (DeviceRecord* record = Record(item)) {
            // Rows never logged in have nothing to log off.
            if (record->work.logonId >= 0)
                DeviceAccess::Instance().LogoffDevice(record->work.logonId);
            SetLogonState(item, kNotLoggedIn);
        }
    }
    // The items go before the records they point to.
    m_list->clear();
    m_devices.clear();
    // Hand-added records are freed here too, so hand-added devices do not survive a refresh or a
    // hide.
    m_handAdded.clear();
    m_selectAllBox->setChecked(false);
}

void CLS_BatchSet::Refresh()
{
    // Reset so that the page waits again for the logon reports of the reload.
    m_reportsReceived = 0;
    Clear();
    m_reloadTimer.start(kReloadDelayMs);
}

void CLS_BatchSet::OnReloadTimer()
{
    m_reloadTimer.stop();
    Load();
}

bool CLS_BatchSet::IsWaitingForLogons() const
{
    // m_reportsReceived is atomic because OnDeviceNotice counts it on the library's threads.
    return m_reportsReceived.load() < m_devicesLoaded;
}

void CLS_BatchSet::showEvent(QShowEvent* event)
{
    // Minimising and restoring the main window hides and shows the page too;
    // only a real change of page reloads it.
    if (!event->spontaneous()) {
        m_visible = true;
        Load();
        CLS_BasePage::showEvent(event);
        return;
    }
    // A spontaneous show goes straight to QDialog::showEvent, skipping CLS_BasePage's handler, and
    // leaves the list as it is.
    QDialog::showEvent(event);
}

void CLS_BatchSet::hideEvent(QHideEvent* event)
{
    // Only a real hide clears the list and logs the rows off; the base handler runs in both cases.
    if (!event->spontaneous()) {
        m_visible = false;
        Clear();
    }
    CLS_BasePage::hideEvent(event);
}

// ---- Reports from the device library ------------------------------------------

void CLS_BatchSet::OnDeviceNotice(const DeviceEvents::Notice& notice)
{
    // Runs on the library's notification thread: it only counts reports, marks a lost session and
    // hands logon changes to the GUI thread.
    const int code = notice.code;
    const int logonId = notice.sessionId;
    if (code == DeviceEvents::kNoticeLogonState)
        ++m_reportsReceived;
    if (code == DeviceEvents::kNoticeConnectionLost)
        m_reports.Lose(logonId);
    if (code != DeviceEvents::kNoticeLogonState && code != DeviceEvents::kNoticeConnectionLost)
        return;
    const int state = notice.detail;
    // The reason of a refused login comes with its logon state only.
    const int reason = code == DeviceEvents::kNoticeLogonState ? notice.param : 0;
    // The values are captured by copy, and the row is looked up again on the GUI thread by its
    // logon ID.
    GuiDispatch::Send(
        this, [this, logonId, state, reason] { OnLogonReport(logonId, state, reason); }, kLogonReportSendMs);
}

QTreeWidgetItem* CLS_BatchSet::ItemOfLogon(int logonId) const
{
    // A linear search in which the first row whose record holds the ID wins; null when no row has
    // it.
    for (int row = 0; row < m_list->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = m_list->topLevelItem(row);
        const DeviceRecord* record = Record(item);
        if (record && record->work.logonId == logonId)
            return item;
    }
    return nullptr;
}

void CLS_BatchSet::OnLogonReport(int logonId, int state, int reason)
{
    QTreeWidgetItem* item = ItemOfLogon(logonId);
    DeviceRecord* record = Record(item);
    if (!record)
        return;
    // The reason is stored before SetLogonState so that ShowStates can read it for the row's text.
    item->setData(0, kRefusalRole, reason);
    SetLogonState(item, state);
    if (DeviceEvents::IsWrongCredentials(state, reason)) {
        const QString name = DeviceListRows::FieldText(record->work.ip);
        const QString why = GetText(DeviceEvents::RefusalTextId(reason));
        WriteLogEntry(kLogFail, name, why, 0);
        // The row may be gone by the time the credentials are entered.
        const auto retry = [this, item] {
            // The item pointer is checked against the list before it is used; LogOn then reads the
            // credentials from CredentialStore again.
            if (m_list->indexOfTopLevelItem(item) < 0)
                return;
            if (DeviceRecord* again = Record(item))
                LogOn(*again);
        };
        m_credentialPrompter->Offer(DeviceListRows::CredentialKey(*record), name, why, retry);
    }
    // Checked once the report has returned to the library.
    if (state == kLoggedIn)
        QMetaObject::invokeMethod(
            this, [this, logonId] { CheckListedDevice(logonId); }, Qt::QueuedConnection);
}

// Two devices may share an address: the one that answered must be the one
// listed, or the run would set up a device the user did not choose.
void CLS_BatchSet::CheckListedDevice(int logonId)
{
    const QTreeWidgetItem* listed = ItemOfLogon(logonId);
    if (!listed)
        return;
    const QString mac = listed->text(kColMac);
    // Starts true, so the row stays logged in unless the device is shown to answer with another
    // MAC.
    bool answers = true;
    // RunWithMessages keeps the window handling events while the device is asked, which is why the
    // row is looked up again afterwards.
    RunWithMessages([&] { answers = DeviceAccess::Instance().AnswersAs(logonId, mac); });
    QTreeWidgetItem* item = ItemOfLogon(logonId); // the row may have gone meanwhile
    DeviceRecord* record = Record(item);
    if (answers || !record)
        return;
    // The session to the other device is closed and the row drops its ID before it is marked as
    // the wrong device.
    DeviceAccess::Instance().LogoffDevice(logonId);
    record->work.logonId = -1;
    SetLogonState(item, DeviceEvents::kWrongDevice);
    WriteLogEntry(kLogFail, DeviceListRows::FieldText(record->work.ip) + u' ' + mac,
                  GetText(DeviceEvents::LookOfState(DeviceEvents::kWrongDevice).textId), 0);
}

// Wakes the same wait event that BatchSetRun::Wait waits on; a report of any other session, or of
// a type that no section listens for, is dropped.
void CLS_BatchSet::OnParamChanged(int logonId, int, int paramType, void*)
{
    // Only the device being set up confirms its own writes.
    if (m_visible && IsBatchChange(paramType) && m_reports.Accept(logonId, paramType))
        GetWaitEvent()->Set();
}

// ---- Commands -----------------------------------------------------------------

void CLS_BatchSet::SelectAll()
{
    // Each setCheckState below raises itemChanged; the flag keeps OnItemChanged from redoing the
    // select-all box for every row.
    m_selectingAll = true;
    const Qt::CheckState state = m_selectAllBox->isChecked() ? Qt::Checked : Qt::Unchecked;
    for (int row = 0; row < m_list->topLevelItemCount(); ++row)
        m_list->topLevelItem(row)->setCheckState(0, state);
    m_selectingAll = false;
}

void CLS_BatchSet::OnItemChanged()
{
    if (m_selectingAll)
        return;
    const QVector<Row> rows = RuleRows();
    // An empty list never shows select-all as ticked.
    const bool all = !rows.isEmpty() && std::all_of(rows.begin(), rows.end(), [](const Row& r) { return r.checked; });
    m_selectAllBox->setChecked(all);
}

void CLS_BatchSet::Reverse()
{
    for (int row = 0; row < m_list->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = m_list->topLevelItem(row);
        item->setCheckState(0, item->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }
}

void CLS_BatchSet::ChooseTemplate()
{
    // The dialog filters for .json, but a path with another extension still gets ".json" appended,
    // so "rules.txt" becomes "rules.txt.json".
    const QString path = Prompt::OpenFileName(this, GetText(1001), QStringLiteral("json Files (*.json)"));
    if (path.isEmpty())
        return;
    m_pathEdit->setText(WithJsonExtension(path));
}

void CLS_BatchSet::Note(unsigned textId)
{
    // Every note uses the same caption text.
    Prompt::Message(this, GetText(textId), GetText(40032));
}

void CLS_BatchSet::Login()
{
    for (int row = 0; row < m_list->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = m_list->topLevelItem(row);
        if (item->checkState(0) != Qt::Checked)
            continue;
        // Checked rows count against the limit whether logged in or not, and LogOn leaves logon
        // states unchanged. An oversized selection is therefore refused at its first checked row,
        // before any logon.
        if (ExceedsLoginLimit(RuleRows())) {
            Note(40097);
            return;
        }
        DeviceRecord* record = Record(item);
        if (!record)
            continue;
        // A refused logon ends the whole pass, and later checked rows are not tried.
        if (!LogOn(*record)) {
            Note(kTxtCredentialsTooLong);
            return;
        }
    }
}

void CLS_BatchSet::Logout()
{
    for (int row = 0; row < m_list->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = m_list->topLevelItem(row);
        DeviceRecord* record = Record(item);
        if (item->checkState(0) != Qt::Checked || !record)
            continue;
        DeviceAccess::Instance().LogoffDevice(record->work.logonId);
        SetLogonState(item, kNotLoggedIn);
        // Logging off also resets the row's setup result, without a log line.
        SetSetupResult(row, kSetupUnset, QString());
    }
}

void CLS_BatchSet::AddByHand()
{
    m_addDialog->exec();
}

void CLS_BatchSet::Delete()
{
    // Walks backwards so that taking row r does not shift the rows still to be visited.
    for (int row = m_list->topLevelItemCount() - 1; row >= 0; --row) {
        QTreeWidgetItem* item = m_list->topLevelItem(row);
        DeviceRecord* record = Record(item);
        if (item->checkState(0) != Qt::Checked || !record)
            continue;
        DeviceAccess::Instance().LogoffDevice(record->work.logonId);
        delete m_list->takeTopLevelItem(row);
        // Only hand-added records are owned here; the item is deleted first, so no row points at
        // the record when it is freed. Records of discovered devices stay in m_devices until
        // Clear.
        if (record->work.sharedCopy == 0)
            std::erase_if(m_handAdded, [record](const auto& owned) { return owned.get() == record; });
    }
    const QVector<Row> rows = RuleRows();
    // Blocked so the box raises no signal while it follows the remaining rows.
    const QSignalBlocker block(m_selectAllBox);
    m_selectAllBox->setChecked(std::all_of(rows.begin(), rows.end(), [](const Row& r) { return r.checked; }));
}

void CLS_BatchSet::OnDeviceAdded(std::unique_ptr<UpgradeTask> task)
{
    if (!task)
        return;
    // A device already listed under the same IP text is ignored, whether it came from discovery or
    // was added by hand.
    for (int row = 0; row < m_list->topLevelItemCount(); ++row) {
        const DeviceRecord* record = Record(m_list->topLevelItem(row));
        if (record && DeviceListRows::FieldText(record->work.ip) == task->ip)
            return;
    }
    auto owned = std::make_unique<DeviceRecord>();
    DeviceRecord& record = *owned;
    const QByteArray ip = task->ip.toUtf8();
    CopyTextCut(record.work.ip, ip.constData(), static_cast<std::size_t>(ip.size()));
    // The port the dialog gave, so that a later Login reaches the same service.
    record.work.port = task->port > 0 ? task->port : kHandAddedPort;
    // sharedCopy 0 marks the record as owned by m_handAdded, which Delete frees.
    record.work.sharedCopy = 0;
    // Moved into m_handAdded before AddRow stores its address; the unique_ptr keeps that address
    // fixed while the vector grows.
    m_handAdded.push_back(std::move(owned));
    // No MAC or type is known for a device added by hand.
    AddRow(record, QString(), QString());
    // Logs on at once only while fewer than kLoginLimit rows are logged in; otherwise the row
    // stays listed but not logged in.
    if (LoggedInCount(RuleRows()) < kLoginLimit) {
        DeviceAccess::Instance().PrepareLogons();
        LogOn(record);
    }
}

// ---- Config -------------------------------------------------------------------

void CLS_BatchSet::Config()
{
    // Checks run in order: the rows, the path, the template file, the camera section and the
    // shared addresses. Any of them can end Config before a device is touched.
    if (const unsigned refusal = RowRefusal(RuleRows())) {
        Note(refusal);
        return;
    }
    tTempletParam record{};
    const QString path = m_pathEdit->text();
    if (path.isEmpty()) {
        Note(40033);
        return;
    }
    // Refused whole before any device is touched: one insane value would
    // otherwise reach every device of the run.
    std::string outOfRange;
    switch (LoadCheckedTemplate(path, record, outOfRange)) {
    case TemplateLoad::Loaded:
        break;
    case TemplateLoad::Unusable:
        Note(40035);
        return;
    case TemplateLoad::OutOfRange:
        Prompt::Message(this, GetText(kTxtValueOutOfRange) + QString::fromStdString(outOfRange), GetText(40032),
                        QMessageBox::Warning);
        return;
    }
    // Checked rows lose their previous results before the camera question, so a refusal or cancel
    // from here on leaves them unset.
    for (int row = 0; row < m_list->topLevelItemCount(); ++row)
        if (m_list->topLevelItem(row)->checkState(0) == Qt::Checked)
            SetSetupResult(row, kSetupUnset, QString());
    const CameraCheck check = CheckCameraSection(record.tProParam);
    if (check == CameraCheck::Refuse) {
        Note(CameraCheckText(check));
        return;
    }
    // The user can still cancel at the IP or PTZ camera confirmation.
    if (check != CameraCheck::None &&
        !Prompt::Question(this, GetText(CameraCheckText(check)), GetText(40032), QMessageBox::Warning))
        return;
    if (!ConfirmSharedAddresses())
        return;
    RunTemplate(record, path);
}

bool CLS_BatchSet::ConfirmSharedAddresses()
{
    std::vector<SharedAddresses::ListedDevice> devices;
    for (int row = 0; row < m_list->topLevelItemCount(); ++row) {
        const QTreeWidgetItem* item = m_list->topLevelItem(row);
        // All rows go in, checked or not, since an unchecked device can share the address of a
        // checked one.
        devices.push_back({item->text(kColIp), item->text(kColMac), item->checkState(0) == Qt::Checked});
    }
    const QSet<QString> shared = SharedAddresses::Shared(devices);
    for (int row = 0; row < m_list->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = m_list->topLevelItem(row);
        if (shared.contains(item->text(kColIp))) {
            // Every row on a shared IP is marked, checked or not, and redrawn with its conflict
            // colour.
            item->setData(0, kConflictRole, SharedAddresses::kSameIpConflict);
            ShowStates(item);
        }
    }
    const QStringList checked = SharedAddresses::CheckedOnShared(devices);
    // When no checked row is on a shared address, the run goes ahead without asking.
    return checked.isEmpty() ||
           Prompt::Question(this, SharedAddresses::Question(checked), GetText(40032), QMessageBox::Warning);
}

void CLS_BatchSet::RunTemplate(const tTempletParam& record, const QString& path)
{
    m_progress->SetTexts(GetText(2002), GetText(40084));
    m_progress->show();
    m_running = true;
    // The run keeps a reference to the template record, which Config keeps alive for the whole
    // loop.
    BatchSetRun run(record, m_reports, m_runWaits);
    int total = 0;
    for (int row = 0; row < m_list->topLevelItemCount(); ++row)
        total += m_list->topLevelItem(row)->checkState(0) == Qt::Checked && Record(m_list->topLevelItem(row)) ? 1 : 0;
    int done = 0;
    QStringList failed;
    // Rows are looked up by index each time: the list does not change during
    // the run (the main window is disabled), but its items are not kept.
    for (int row = 0; row < m_list->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = m_list->topLevelItem(row);
        DeviceRecord* device = Record(item);
        if (item->checkState(0) != Qt::Checked || !device)
            continue;
        // The stop flag is read before each device, so a stop lets the current device finish. The
        // flag is cleared for the next run, and the stop is logged once.
        if (m_progress->StopFlag()) {
            m_progress->SetStopFlag(false);
            WriteLogEntry(kLogSucc, QString(), GetText(40096), errno);
            break;
        }
        // Example: with 5 devices to do, the third one shows 3 of 5.
        m_progress->SetCount(++done, total);
        const int result = run.SetUpDevice(device->work.logonId, device->work.channel);
        // The template's path becomes the prefix of the row's log line.
        SetSetupResult(row, result, path);
        if (result != kSetupDone)
            failed << DeviceListRows::FieldText(device->work.ip);
        // Reboots only after a confirmed setup, and only with the reboot box ticked.
        if (result == kSetupDone && m_rebootBox->isChecked())
            BatchSetRun::RebootDevice(device->work.logonId, DeviceListRows::FieldText(device->work.ip),
                                      DeviceListRows::FieldText(device->info.mac));
    }
    m_running = false;
    m_progress->hide();
    // Example: total 5, stopped after 3 were started, one of them failed: 2 succeeded, 1 failed
    // and 2 were not reached.
    WriteRunSummary(kTxtRunSummary, done - static_cast<int>(failed.size()), failed, total - done);
}

// ---- Tooltips -----------------------------------------------------------------

bool CLS_BatchSet::eventFilter(QObject* watched, QEvent* event)
{
    // A cut-off caption shows whole in the tooltip.
    return ShowCutOffCaption(watched, event) || CLS_BasePage::eventFilter(watched, event);
}
