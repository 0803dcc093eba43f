/*
 * Lists the disks of the logged-in device in a six-column tree and formats the one disk the user
 * ticks. FillList reads the disks through DeviceAccess, and DiskRules turns them into rows. Each
 * row keeps the disk index and type in its name column and the raw status and purpose codes in
 * theirs, so ApplyTexts can translate them again without a new read. Format checks that exactly
 * one row is ticked, asks for confirmation, starts the format and shows a progress bar. Device
 * notices arrive on a library thread, are posted to the GUI thread, filtered by session and passed
 * to OnFormatNotice, which holds them while the start note is open.
 */
#include "params/CLS_FormatDisk.h"

#include "common/CommonUiFun.h"
#include "common/GuiDispatch.h"
#include "common/LanguageManager.h"
#include "common/OperationLog.h"
#include "common/ListRowDelegate.h"
#include "common/Prompt.h"
#include "common/CommonFun.h"
#include "net/TextCopy.h"
#include "devices/DeviceAccess.h"
#include "params/DiskRules.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cerrno>
#include <utility>

namespace {

// Ids of the page's texts, each looked up with GetText in the current language.
enum : unsigned {
    kTextTitle = 2030,
    kTextFormatButton = 2031,
    kTextProgress = 2062,
    kTextNoDisk = 2049,
    kTextSelectOne = 2047,
    kTextNoneSelected = 2048,
    kTextConfirmFormat = 2051,
    kTextFormatStarted = 2050,
    kTextInvalidDisk = 2054,
    kTextNote = 40032,
};

// One header: its text id and its width in pixels.
struct Column {
    unsigned title;
    int width;
};
// The array is sized by kColumnCount. A seventh entry would not compile, and a missing one would
// leave a column with text id 0 and width 0.
constexpr Column kColumns[CLS_FormatDisk::kColumnCount] = {
    {2041, 120}, {2042, 120}, {2043, 120}, {2044, 120}, {2045, 120}, {2046, 133},
};
// Column indexes, in the order of kColumns.
enum { kColName, kColSize, kColUsed, kColFree, kColStatus, kColPurpose };

// The disk type sits next to Qt::UserRole, which holds the disk index in the same name column, so
// neither value overwrites the other.
constexpr int kDiskTypeRole = Qt::UserRole + 1;

} // namespace

CLS_FormatDisk::CLS_FormatDisk(QWidget* parent) : CLS_BasePage(kTemplateId, parent)
{
    // The controls must exist before ApplyTexts writes their captions.
    BuildControls();
    ApplyTexts();
}

void CLS_FormatDisk::BuildControls()
{
    m_title = NewControl<QLabel>(this, kLblTitle);
    m_list = NewControl<QTreeWidget>(this, kLstDisks);
    m_list->setRootIsDecorated(false);
    m_list->setColumnCount(kColumnCount);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setUniformRowHeights(true);
    // Each row uses ListRowDelegate, which is parented to the list and so is deleted with it.
    m_list->setItemDelegate(new ListRowDelegate(m_list));
    m_list->setAlternatingRowColors(true);
    for (int c = 0; c < kColumnCount; ++c)
        m_list->setColumnWidth(c, kColumns[c].width);
    // The title's mnemonic moves the focus to the list.
    m_title->setBuddy(m_list);
    m_formatButton = NewControl<QPushButton>(this, kBtnFormat);
    // Keeps Enter from pressing Format as a default button; the format cannot be undone.
    m_formatButton->setAutoDefault(false);
    m_progress = NewControl<QProgressBar>(this, kPrgFormat);
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    // The bar stays hidden until a format has started and is hidden again by FinishFormat.
    m_progress->hide();

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_progress, 1);
    bottom->addStretch(0);
    bottom->addWidget(m_formatButton);

    auto* root = new QVBoxLayout(this);
    root->addWidget(m_title);
    root->addWidget(m_list, 1);
    root->addLayout(bottom);

    connect(m_formatButton, &QPushButton::clicked, this, &CLS_FormatDisk::Format);
}

void CLS_FormatDisk::SetDeviceSession(DeviceLogonRecord* record)
{
    // The page keeps a copy of the record, so later changes to the caller's record are not seen
    // here. A null record resets the copy to a default one.
    m_record = record ? *record : DeviceLogonRecord{};
    m_logonId = m_record.logonId;
}

// The language flag is not used; the texts always come from the current language.
void CLS_FormatDisk::RefreshTexts(int)
{
    ApplyTexts();
}

void CLS_FormatDisk::ApplyTexts()
{
    m_title->setText(GetText(kTextTitle));
    // A list is not named by its label for assistive tools.
    m_list->setAccessibleName(GetText(kTextTitle));
    m_formatButton->setText(GetText(kTextFormatButton));
    m_progress->setAccessibleName(GetText(kTextProgress));
    QStringList titles;
    for (const Column& column : kColumns)
        titles << GetText(column.title);
    m_list->setHeaderLabels(titles);
    // Status and purpose names follow the language too.
    for (int row = 0; row < m_list->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = m_list->topLevelItem(row);
        // The raw codes kept in Qt::UserRole let a language change rename each row's status and
        // purpose without reading the disks again.
        item->setText(kColStatus, GetText(DiskRules::StatusText(item->data(kColStatus, Qt::UserRole).toInt())));
        item->setText(kColPurpose, GetText(DiskRules::PurposeText(item->data(kColPurpose, Qt::UserRole).toInt())));
    }
}

void CLS_FormatDisk::showEvent(QShowEvent* event)
{
    CLS_BasePage::showEvent(event);
    // Every show reads the disks again, so sizes and status are current on each visit.
    FillList();
}

void CLS_FormatDisk::hideEvent(QHideEvent* event)
{
    // The texts are applied again on hide, so the page is already in the current language when it
    // is next shown.
    RefreshTexts(0);
    CLS_BasePage::hideEvent(event);
}

void CLS_FormatDisk::keyPressEvent(QKeyEvent* event)
{
    // Escape puts the sub-page away until the configuration page shows it again.
    if (!HideOnEscape(this, event))
        CLS_BasePage::keyPressEvent(event);
}

void CLS_FormatDisk::OnDeviceNotice(const DeviceEvents::Notice& notice)
{
    // Library thread: the session this page shows is the GUI thread's to
    // read, so the notice is compared with it there.
    const int session = notice.sessionId;
    // The code and the detail are packed into one value, so the posted lambda copies only plain
    // numbers and not the notice.
    const unsigned message = DeviceEvents::Pack(notice.code, notice.detail);
    // The lambda captures this and runs on the GUI thread, where m_logonId is read.
    GuiDispatch::Post(this, [this, session, message] {
        // Another device's notices (the configuration page forwards them
        // all) must not move this page's progress.
        if (session == m_logonId)
            OnFormatNotice(message);
    });
}

void CLS_FormatDisk::FillList()
{
    // The list is cleared first, so a failed read leaves it empty, and Format then reports that
    // there is no disk.
    m_list->clear();
    const SessionFeatures features = DeviceAccess::Instance().Features(m_logonId);
    // Models without disk formatting get no button.
    m_formatButton->setVisible(features.diskFormat);
    std::vector<DeviceDisk> disks;
    // A negative logon id means there is no session, and any non-zero result of ReadDisks means
    // the read failed. In both cases the list stays empty.
    if (m_logonId < 0 || DeviceAccess::Instance().ReadDisks(m_logonId, disks) != 0)
        return;
    // Whether the device is a recorder changes which rows DiskRules produces.
    for (const DiskRules::DiskRow& row : DiskRules::Rows(disks, features.recorder)) {
        auto* item = new QTreeWidgetItem(m_list);
        item->setText(kColName, row.name);
        item->setData(kColName, Qt::UserRole, row.index);
        item->setData(kColName, kDiskTypeRole, static_cast<int>(row.kind));
        item->setCheckState(kColName, Qt::Unchecked);
        item->setText(kColSize, row.size);
        item->setText(kColUsed, row.used);
        item->setText(kColFree, row.free);
        item->setData(kColStatus, Qt::UserRole, row.status);
        item->setText(kColStatus, GetText(DiskRules::StatusText(row.status)));
        item->setData(kColPurpose, Qt::UserRole, row.purpose);
        item->setText(kColPurpose, GetText(DiskRules::PurposeText(row.purpose)));
    }
}

void CLS_FormatDisk::Format()
{
    // An empty list, for example after a failed read, gets its own warning.
    if (m_list->topLevelItemCount() == 0) {
        ShowNoteBox(this, GetText(kTextNoDisk), QMessageBox::Warning);
        return;
    }
    QTreeWidgetItem* ticked = nullptr;
    for (int row = 0; row < m_list->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = m_list->topLevelItem(row);
        if (item->checkState(kColName) != Qt::Checked)
            continue;
        // A second ticked row ends the search at once. For example, rows 0 and 2 ticked give the
        // "select one" warning and no format.
        if (ticked) {
            ShowNoteBox(this, GetText(kTextSelectOne), QMessageBox::Warning);
            return;
        }
        ticked = item;
    }
    if (!ticked) {
        ShowNoteBox(this, GetText(kTextNoneSelected), QMessageBox::Warning);
        return;
    }
    const QString name = ticked->text(kColName);
    // The type and index are read back from the row's data, not from its visible text.
    const auto kind = static_cast<DiskType>(ticked->data(kColName, kDiskTypeRole).toInt());
    const int index = ticked->data(kColName, Qt::UserRole).toInt();
    // The device and the disk by name; a format cannot be undone, so Enter cancels.
    if (!ConfirmDeviceChange(this, name + QStringLiteral(": ") + GetText(kTextConfirmFormat), GetText(kTextNote),
                             {DeviceName(TextOf(m_record.ip), m_mac)}, true))
        return;
    // errno is cleared so that the log entries below carry only what FormatDisk left in it.
    errno = 0;
    const int result = DeviceAccess::Instance().FormatDisk(m_logonId, kind, index);
    // A result of 0 means the format has started: the bar is reset and shown, and the button is
    // locked until a notice finishes the format.
    if (result == 0) {
        m_progress->setValue(0);
        m_progress->show();
        m_formatButton->setEnabled(false);
        WriteLogEntry(kLogMsg, TextOf(m_record.ip), GetText(kTextFormatStarted), errno);
        // Notices are held before the note opens. Any notice posted while the modal box runs its
        // own event loop is queued and not shown over it.
        m_holdNotices = true;
        ShowNoteBox(this, GetText(kTextFormatStarted));
        // The held notices are handled in the order they arrived, after the user has closed the
        // note.
        HandleHeldNotices();
        return;
    }
    // Any non-zero result is logged and reported as an invalid disk.
    WriteLogEntry(kLogFail, TextOf(m_record.ip), GetText(kTextInvalidDisk), errno);
    ShowNoteBox(this, GetText(kTextInvalidDisk), QMessageBox::Warning);
}

void CLS_FormatDisk::FinishFormat()
{
    // The bar is reset and hidden and the button unlocked, so another format can be started.
    m_progress->setValue(0);
    m_progress->hide();
    m_formatButton->setEnabled(true);
}

void CLS_FormatDisk::Report(unsigned text, int level)
{
    // Only kLogFail gets a warning icon; every other level is shown as information and is logged
    // at the same level.
    ShowNoteBox(this, GetText(text), level == kLogFail ? QMessageBox::Warning : QMessageBox::Information);
    WriteLogEntry(level, TextOf(m_record.ip), GetText(text), errno);
}

void CLS_FormatDisk::HandleHeldNotices()
{
    m_holdNotices = false;
    // The held notices are moved out and the member is left empty before the replay. The loop then
    // runs on a local copy even if a notice's box lets new notices arrive.
    const std::vector<unsigned> held = std::exchange(m_heldNotices, {});
    for (unsigned message : held)
        OnFormatNotice(message);
}

void CLS_FormatDisk::OnFormatNotice(unsigned message)
{
    // While the start note is open, the notice is only queued for HandleHeldNotices.
    if (m_holdNotices) {
        m_heldNotices.push_back(message);
        return;
    }
    const DiskRules::Notice notice = DiskRules::Interpret(message);
    // A finishing notice resets the bar first, so a progress value in the same notice is what the
    // bar shows afterwards.
    if (notice.finish)
        FinishFormat();
    if (notice.progress >= 0)
        m_progress->setValue(notice.progress);
    // A format's result changes the disk's status and space: read them again.
    if (notice.refill || (notice.finish && notice.text != 0))
        FillList();
    // The text is reported last, so its box appears over the refreshed list.
    if (notice.text != 0)
        Report(notice.text, notice.level);
}
