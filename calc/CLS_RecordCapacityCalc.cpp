/*
 * Estimates recording storage from a list of channels, each row one channel whose bit rate, device
 * type and video system sit in item data on the number column. The calculation group has two
 * modes: in KnownDiskCapacity the capacity fields (TB, G, disk size, disk count) form the input
 * row and the time fields (months, weeks, days) the output row; KnownRecordTime swaps the rows.
 * Every edit's textChanged handler runs under m_updating, so values a handler writes do not set
 * off further handlers; TB and G follow each other, as do days, weeks and months. Calculate sums
 * the rows' bit rates, hands a query to RecordCapacityMath::Calculate, writes the output row and
 * then the disk count. Rows are added and changed through CLS_AddChannel dialogs.
 */
#include "calc/CLS_RecordCapacityCalc.h"

#include "calc/CLS_AddChannel.h"
#include "calc/CalcUiFun.h"
#include "common/GridLineDelegate.h"
#include "common/LanguageManager.h"
#include "common/OperationLog.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>

namespace Capacity = RecordCapacityMath;

namespace {

// UI texts.
constexpr unsigned kTxtIpCamera = 155;
constexpr unsigned kTxtDvr = 156;
constexpr unsigned kTxtColNumber = 176;
constexpr unsigned kTxtColName = 177;
constexpr unsigned kTxtChannelPrefix = 178;
constexpr unsigned kTxtNoChannels = 179;
constexpr unsigned kTxtWrongHours = 180;
constexpr unsigned kTxtNoDays = 182;
constexpr unsigned kTxtDisksUnit = 183;
constexpr unsigned kTxtTotalTooLarge = 184;
constexpr unsigned kTxtDiskSizeUnit = 185;
constexpr unsigned kTxtModifyChannel = 214;
constexpr unsigned kTxtModifyDone = 216;
constexpr unsigned kTxtTooManyChannels = 240;
constexpr unsigned kTxtTooManyDays = 241;
constexpr unsigned kTxtNothingTicked = 242;
constexpr unsigned kTxtPleaseInteger = 250;
constexpr unsigned kTxtDeleteChannels = 251;
constexpr unsigned kTxtRaid5 = 279;
constexpr unsigned kTxtCalculation = 280;
constexpr unsigned kTxtAddChannels = 1004;
constexpr unsigned kTxtDailyHours = 1005;
constexpr unsigned kTxtKnownCapacity = 1006;
constexpr unsigned kTxtDiskSize = 1007;
constexpr unsigned kTxtCalculate = 1008;
constexpr unsigned kTxtRecordTime = 1009;
constexpr unsigned kTxtMonth = 1010;
constexpr unsigned kTxtWeek = 1011;
constexpr unsigned kTxtDay = 1012;
constexpr unsigned kTxtColResolution = 1026;
constexpr unsigned kTxtKnownTime = 1028;
constexpr unsigned kTxtColBitRate = 1030;
constexpr unsigned kTxtColType = 1040;
constexpr unsigned kTxtPal = 1062;
constexpr unsigned kTxtNtsc = 1063;
constexpr unsigned kTxtColSystem = 1066;
constexpr unsigned kTxtSelectAll = 3012;
constexpr unsigned kTxtChannelList = 4612;
constexpr unsigned kTxtOneDiskSize = 4617;
constexpr unsigned kTxtDiskCount = 4618;

// The enum values are the column indexes of the list.
enum Column { kColNumber, kColType, kColName, kColSystem, kColBitRate, kColResolution, kColumnCount };
// Title of each column, indexed by Column.
constexpr unsigned kColumnTitles[kColumnCount] = {kTxtColNumber, kTxtColType,    kTxtColName,
                                                  kTxtColSystem, kTxtColBitRate, kTxtColResolution};
// Least width of every column, in pixels.
constexpr int kColumnWidth = 100;
// Room added to a text's width so it is not clipped.
constexpr int kCellPadding = 16;
// The three roles are all stored on the number column; the other columns hold only display text.
constexpr int kBitRateRole = Qt::UserRole;
constexpr int kDeviceTypeRole = Qt::UserRole + 1;
constexpr int kVideoSystemRole = Qt::UserRole + 2;

// Rows of the calculation grid: the input group sits above the output group.
constexpr int kModeRow = 0;
// PlaceGroups moves the capacity and time groups between rows 1 and 3 when the mode changes.
constexpr int kInputRow = 1;
constexpr int kCalculateRow = 2;
constexpr int kOutputRow = 3;
// Width of the calculation edits, in digits.
constexpr int kResultDigits = 10;
// The daily hours field starts at 24.
constexpr std::int64_t kDefaultDailyHours = 24;

QString VideoSystemText(int videoSystem)
{
    if (videoSystem == ChannelEntry::kPal)
        return GetText(kTxtPal);
    if (videoSystem == ChannelEntry::kNtsc)
        return GetText(kTxtNtsc);
    // Values other than PAL and NTSC get an empty cell.
    return {};
}

// "caption (unit)": the name a screen reader gives a field of the calculation group.
QString FieldName(unsigned caption, const QString& unit)
{
    // The caption's text followed by the unit in parentheses.
    return QStringLiteral("%1 (%2)").arg(GetText(caption), unit);
}

} // namespace

CLS_RecordCapacityCalc::CLS_RecordCapacityCalc(QWidget* parent) : CLS_BasePage(kTemplateId, parent)
{
    BuildControls();
    ApplyTexts();
    // Runs last, so the default values written while building do not pass through the handlers.
    ConnectEdits();
}

void CLS_RecordCapacityCalc::BuildControls()
{
    m_addButton = NewControl<QPushButton>(this, kBtnAdd);
    m_modifyButton = NewControl<QPushButton>(this, kBtnModify);
    m_deleteButton = NewControl<QPushButton>(this, kBtnDelete);
    m_selectAll = NewControl<QCheckBox>(this, kBoxSelectAll);
    for (QPushButton* button : {m_addButton, m_modifyButton, m_deleteButton})
        button->setAutoDefault(false);

    m_list = NewControl<QTreeWidget>(this, kListChannels);
    m_list->setColumnCount(kColumnCount);
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setAllColumnsShowFocus(true);
    m_list->header()->setStretchLastSection(false);
    m_list->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The delegate is owned by the list.
    m_list->setItemDelegate(new GridLineDelegate(m_list));

    m_hoursLabel = NewControl<QLabel>(this, kLblHours);
    m_hoursEdit = NewControl<QLineEdit>(this, kEditHours);
    m_hoursLabel->setBuddy(m_hoursEdit);
    FitDigits(m_hoursEdit, 4);
    // Written before ConnectEdits, so the hours check does not run for the default.
    SetNumber(m_hoursEdit, kDefaultDailyHours);

    auto* listButtons = new QHBoxLayout;
    for (QWidget* w : {static_cast<QWidget*>(m_addButton), static_cast<QWidget*>(m_modifyButton),
                       static_cast<QWidget*>(m_deleteButton)})
        listButtons->addWidget(w);
    listButtons->addSpacing(12);
    listButtons->addWidget(m_selectAll);
    listButtons->addStretch(1);

    auto* hours = new QHBoxLayout;
    hours->addWidget(m_hoursLabel);
    hours->addWidget(m_hoursEdit);
    hours->addStretch(1);

    // Must come before the connections below, which use the mode and calculate buttons it creates.
    BuildCalculationGroup();

    auto* root = new QVBoxLayout(this);
    root->addLayout(listButtons);
    root->addWidget(m_list, 1);
    root->addLayout(hours);
    root->addWidget(m_group);

    connect(m_addButton, &QPushButton::clicked, this, &CLS_RecordCapacityCalc::AddChannels);
    connect(m_modifyButton, &QPushButton::clicked, this, &CLS_RecordCapacityCalc::ModifyChannel);
    connect(m_deleteButton, &QPushButton::clicked, this, &CLS_RecordCapacityCalc::DeleteChannels);
    // clicked fires only for the user, so UpdateSelectAll setting the box does not run TickAll.
    connect(m_selectAll, &QCheckBox::clicked, this, &CLS_RecordCapacityCalc::TickAll);
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &CLS_RecordCapacityCalc::OnSelectionChanged);
    // itemChanged fires for check and text changes alike; the batches that write rows block the
    // list and update the box themselves.
    connect(m_list, &QTreeWidget::itemChanged, this, &CLS_RecordCapacityCalc::OnRowChanged);
    connect(m_knownCapacity, &QPushButton::clicked, this, [this] { SwitchMode(Mode::KnownDiskCapacity); });
    connect(m_knownTime, &QPushButton::clicked, this, [this] { SwitchMode(Mode::KnownRecordTime); });
    connect(m_calculate, &QPushButton::clicked, this, &CLS_RecordCapacityCalc::Calculate);
}

void CLS_RecordCapacityCalc::BuildCalculationGroup()
{
    m_group = NewControl<QGroupBox>(this, kGroupCalculation);
    m_raid5 = NewControl<QCheckBox>(m_group, kBoxRaid5);
    m_knownCapacity = NewControl<QPushButton>(m_group, kBtnKnownCapacity);
    m_knownTime = NewControl<QPushButton>(m_group, kBtnKnownTime);
    m_calculate = NewControl<QPushButton>(m_group, kBtnCalculate);
    // Checkable and auto-exclusive with the same parent, so one of the two is checked at a time,
    // like radio buttons.
    for (QPushButton* button : {m_knownCapacity, m_knownTime}) {
        button->setCheckable(true);
        button->setAutoExclusive(true);
    }
    for (QPushButton* button : {m_knownCapacity, m_knownTime, m_calculate})
        button->setAutoDefault(false);
    m_knownCapacity->setChecked(true);

    m_diskSizeLabel = NewControl<QLabel>(m_group, kLblDiskSize);
    m_tbEdit = NewControl<QLineEdit>(m_group, kEditTotalTb);
    m_tbUnit = NewControl<QLabel>(m_group, kLblTbUnit);
    m_gbEdit = NewControl<QLineEdit>(m_group, kEditTotalGb);
    m_gbUnit = NewControl<QLabel>(m_group, kLblGbUnit);
    m_diskEdit = NewControl<QLineEdit>(m_group, kEditDiskSize);
    m_diskUnit = NewControl<QLabel>(m_group, kLblDiskSizeUnit);
    m_disksEdit = NewControl<QLineEdit>(m_group, kEditDisks);
    m_disksUnit = NewControl<QLabel>(m_group, kLblDisksUnit);
    // Unit names of the template, the same in every language.
    m_tbUnit->setText(QStringLiteral("TB"));
    m_gbUnit->setText(QStringLiteral("G"));

    m_timeLabel = NewControl<QLabel>(m_group, kLblRecordTime);
    m_monthsEdit = NewControl<QLineEdit>(m_group, kEditMonths);
    m_monthsUnit = NewControl<QLabel>(m_group, kLblMonthsUnit);
    m_weeksEdit = NewControl<QLineEdit>(m_group, kEditWeeks);
    m_weeksUnit = NewControl<QLabel>(m_group, kLblWeeksUnit);
    m_daysEdit = NewControl<QLineEdit>(m_group, kEditDays);
    m_daysUnit = NewControl<QLabel>(m_group, kLblDaysUnit);

    // The order of each vector is the column order PlaceGroups uses: nine capacity widgets, seven
    // time widgets.
    m_capacityGroup = {m_diskSizeLabel, m_tbEdit,   m_tbUnit,    m_gbEdit,   m_gbUnit,
                       m_diskEdit,      m_diskUnit, m_disksEdit, m_disksUnit};
    m_timeGroup = {m_timeLabel, m_monthsEdit, m_monthsUnit, m_weeksEdit, m_weeksUnit, m_daysEdit, m_daysUnit};
    // All calculation fields start at 0 before any handler is connected.
    for (QLineEdit* edit : {m_tbEdit, m_gbEdit, m_diskEdit, m_disksEdit, m_monthsEdit, m_weeksEdit, m_daysEdit}) {
        FitDigits(edit, kResultDigits);
        SetNumber(edit, 0);
    }
    // The disk count is always a result.
    MarkReadOnly(m_disksEdit);

    m_groupGrid = new QGridLayout(m_group);
    m_groupGrid->setHorizontalSpacing(8);
    m_groupGrid->setVerticalSpacing(10);
    auto* modes = new QHBoxLayout;
    modes->setSpacing(8);
    modes->addWidget(m_knownCapacity);
    modes->addWidget(m_knownTime);
    modes->addStretch(1);
    // A column span of -1 reaches the last column.
    m_groupGrid->addLayout(modes, kModeRow, 0, 1, -1);
    auto* calculate = new QHBoxLayout;
    calculate->addWidget(m_raid5);
    calculate->addSpacing(16);
    calculate->addWidget(m_calculate);
    calculate->addStretch(1);
    m_groupGrid->addLayout(calculate, kCalculateRow, 0, 1, -1);
    // Columns: caption, then edit and unit pairs; whatever is left stays empty on the right.
    m_groupGrid->setColumnStretch(static_cast<int>(m_capacityGroup.size()), 1);
    PlaceGroups();
    ApplyModeState();
    // The disk size stays disabled until ApplyGbState sees a total capacity or Calculate runs.
    m_diskEdit->setEnabled(false);
}

void CLS_RecordCapacityCalc::ConnectEdits()
{
    // Each edit paired with the member its text changes run.
    const std::pair<QLineEdit*, void (CLS_RecordCapacityCalc::*)()> handlers[] = {
        {m_hoursEdit, &CLS_RecordCapacityCalc::OnHoursChanged},
        {m_tbEdit, &CLS_RecordCapacityCalc::OnTotalTbChanged},
        {m_gbEdit, &CLS_RecordCapacityCalc::OnTotalGbChanged},
        {m_diskEdit, &CLS_RecordCapacityCalc::OnDiskSizeChanged},
        {m_monthsEdit, &CLS_RecordCapacityCalc::OnMonthsChanged},
        {m_weeksEdit, &CLS_RecordCapacityCalc::OnWeeksChanged},
        {m_daysEdit, &CLS_RecordCapacityCalc::OnDaysChanged},
    };
    for (const auto& [edit, handler] : handlers) {
        // The handler is copied into the capture because a structured binding cannot be captured
        // directly.
        connect(edit, &QLineEdit::textChanged, this, [this, handler = handler] {
            // Nested changes return here: the Sync and SetNumber writes of a running handler fire
            // textChanged again, but only the outer handler does work.
            if (m_updating)
                return;
            // The flag returns to false when the handler ends, whatever path it takes.
            const QScopedValueRollback<bool> busy(m_updating, true);
            (this->*handler)();
        });
    }
}

void CLS_RecordCapacityCalc::PlaceGroups()
{
    const bool capacityIsInput = m_mode == Mode::KnownDiskCapacity;
    // A widget's column is its index in the group; removing it first lets it move between the
    // input and output rows.
    const auto place = [this](const std::vector<QWidget*>& group, int row) {
        for (size_t column = 0; column < group.size(); ++column) {
            m_groupGrid->removeWidget(group[column]);
            m_groupGrid->addWidget(group[column], row, static_cast<int>(column));
        }
    };
    // In KnownDiskCapacity the capacity group takes the input row and the time group the output
    // row; in the other mode they swap.
    place(m_capacityGroup, capacityIsInput ? kInputRow : kOutputRow);
    place(m_timeGroup, capacityIsInput ? kOutputRow : kInputRow);
}

// The output group's fields are results: read-only, but readable (not greyed out).
void CLS_RecordCapacityCalc::ApplyModeState()
{
    const bool knownCapacity = m_mode == Mode::KnownDiskCapacity;
    // In KnownRecordTime the TB and G fields are results and become read-only.
    for (QLineEdit* edit : {m_tbEdit, m_gbEdit})
        MarkReadOnly(edit, !knownCapacity);
    // In KnownDiskCapacity the time fields are results and become read-only.
    for (QLineEdit* edit : {m_monthsEdit, m_weeksEdit, m_daysEdit})
        MarkReadOnly(edit, knownCapacity);
    // Keeps the mode buttons in step with m_mode when the mode changes without a click.
    m_knownCapacity->setChecked(knownCapacity);
    m_knownTime->setChecked(!knownCapacity);
}

void CLS_RecordCapacityCalc::RefreshTexts(int)
{
    ApplyTexts();
    // Blocks itemChanged, which every rewritten cell would otherwise fire.
    const QSignalBlocker quiet(m_list);
    for (int row = 0; row < m_list->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = m_list->topLevelItem(row);
        // Reading the entry back and rewriting the row renews its translated name, type and video
        // system texts.
        WriteRow(item, row, EntryOfRow(item));
    }
}

void CLS_RecordCapacityCalc::ApplyTexts()
{
    m_addButton->setText(GetText(kTxtAddChannels));
    m_modifyButton->setText(GetText(kTxtModifyChannel));
    m_deleteButton->setText(GetText(kTxtDeleteChannels));
    m_selectAll->setText(GetText(kTxtSelectAll));
    m_hoursLabel->setText(GetText(kTxtDailyHours));
    m_group->setTitle(GetText(kTxtCalculation));
    m_raid5->setText(GetText(kTxtRaid5));
    m_knownCapacity->setText(GetText(kTxtKnownCapacity));
    m_knownTime->setText(GetText(kTxtKnownTime));
    m_diskSizeLabel->setText(GetText(kTxtDiskSize));
    m_diskUnit->setText(GetText(kTxtDiskSizeUnit));
    m_disksUnit->setText(GetText(kTxtDisksUnit));
    m_calculate->setText(GetText(kTxtCalculate));
    m_timeLabel->setText(GetText(kTxtRecordTime));
    m_monthsUnit->setText(GetText(kTxtMonth));
    m_weeksUnit->setText(GetText(kTxtWeek));
    m_daysUnit->setText(GetText(kTxtDay));
    // Each field by its own caption and unit, not by the group's title.
    m_list->setAccessibleName(GetText(kTxtChannelList));
    // Built from the unit labels, so the unit texts above must be set first.
    m_tbEdit->setAccessibleName(FieldName(kTxtDiskSize, m_tbUnit->text()));
    m_gbEdit->setAccessibleName(FieldName(kTxtDiskSize, m_gbUnit->text()));
    m_diskEdit->setAccessibleName(FieldName(kTxtOneDiskSize, m_diskUnit->text()));
    m_disksEdit->setAccessibleName(GetText(kTxtDiskCount));
    m_monthsEdit->setAccessibleName(FieldName(kTxtRecordTime, m_monthsUnit->text()));
    m_weeksEdit->setAccessibleName(FieldName(kTxtRecordTime, m_weeksUnit->text()));
    m_daysEdit->setAccessibleName(FieldName(kTxtRecordTime, m_daysUnit->text()));
    for (int column = 0; column < kColumnCount; ++column)
        m_list->headerItem()->setText(column, GetText(kColumnTitles[column]));
    FitColumns();
}

void CLS_RecordCapacityCalc::FitColumns()
{
    // 100 pixels each, wider where a title or a resolution would not fit.
    const QFontMetrics metrics(m_list->font());
    // The pixel width of a text plus the padding.
    const auto needed = [&metrics](const QString& text) { return metrics.horizontalAdvance(text) + kCellPadding; };
    for (int column = 0; column < kColumnCount; ++column)
        m_list->setColumnWidth(column, std::max(kColumnWidth, needed(GetText(kColumnTitles[column]))));
    int resolution = m_list->columnWidth(kColResolution);
    // The resolution column fits the longest name of either system, since a row may hold any of
    // them.
    for (int position = 0; position < ResolutionCatalog::kCount; ++position)
        for (int system : {ChannelEntry::kPal, ChannelEntry::kNtsc})
            resolution = std::max(resolution, needed(GetText(ResolutionCatalog::TextNumber(system, position))));
    // Set after the loop so the title width found above is also kept.
    m_list->setColumnWidth(kColResolution, resolution);
}

bool CLS_RecordCapacityCalc::RunChannelDialog(CLS_AddChannel& dialog)
{
    // True only when the dialog ended with accept.
    return dialog.exec() == QDialog::Accepted;
}

// ---- the channel list ----

void CLS_RecordCapacityCalc::WriteRowNumber(QTreeWidgetItem* item, int row)
{
    // Rows are numbered from 1; the name is the channel prefix plus that number, so both change
    // when rows are renumbered.
    item->setText(kColNumber, QString::number(row + 1));
    item->setText(kColName, GetText(kTxtChannelPrefix) + QString::number(row + 1));
}

void CLS_RecordCapacityCalc::WriteRow(QTreeWidgetItem* item, int row, const ChannelEntry& entry)
{
    WriteRowNumber(item, row);
    item->setText(kColType, GetText(entry.deviceType == ChannelEntry::kIpCamera ? kTxtIpCamera : kTxtDvr));
    item->setText(kColSystem, VideoSystemText(entry.videoSystem));
    item->setText(kColBitRate, QString::number(entry.bitRate));
    item->setText(kColResolution, entry.resolution);
    // TotalBitRate and EntryOfRow read these roles, not the shown texts.
    item->setData(kColNumber, kBitRateRole, entry.bitRate);
    item->setData(kColNumber, kDeviceTypeRole, entry.deviceType);
    item->setData(kColNumber, kVideoSystemRole, entry.videoSystem);
}

ChannelEntry CLS_RecordCapacityCalc::EntryOfRow(const QTreeWidgetItem* item) const
{
    ChannelEntry entry;
    // Any stored type other than IP camera is read as DVR.
    entry.deviceType = item->data(kColNumber, kDeviceTypeRole).toInt() == ChannelEntry::kIpCamera
                           ? ChannelEntry::kIpCamera
                           : ChannelEntry::kDvr;
    // Each row stands for exactly one channel.
    entry.channelCount = 1;
    entry.bitRate = item->data(kColNumber, kBitRateRole).toInt();
    entry.SetResolution(item->text(kColResolution));
    // Any stored system other than PAL is read as NTSC.
    entry.videoSystem = item->data(kColNumber, kVideoSystemRole).toInt() == ChannelEntry::kPal ? ChannelEntry::kPal
                                                                                               : ChannelEntry::kNtsc;
    return entry;
}

void CLS_RecordCapacityCalc::AddChannels()
{
    CLS_AddChannel dialog(this);
    dialog.SetMode(CLS_AddChannel::Mode::Add);
    // A fresh entry, so every add starts from the defaults.
    dialog.SetEntry(ChannelEntry{});
    if (!RunChannelDialog(dialog))
        return;
    const ChannelEntry entry = dialog.Entry();
    const int present = m_list->topLevelItemCount();
    // The whole request is refused if it would exceed the limit; no rows are added in part.
    if (present + entry.channelCount > Capacity::kMaxChannels) {
        ShowNote(this, kTxtTooManyChannels);
        return;
    }
    QList<QTreeWidgetItem*> rows;
    for (int i = 0; i < entry.channelCount; ++i) {
        auto* item = new QTreeWidgetItem;
        // Rows can be ticked for deletion and start unticked.
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(kColNumber, Qt::Unchecked);
        // With three rows present and a count of four, the new rows get indexes 3 to 6 and are
        // numbered 4 to 7.
        WriteRow(item, present + i, entry);
        rows.append(item);
    }
    {
        // Adding the rows would fire itemChanged; the select-all box is updated once below
        // instead.
        const QSignalBlocker quiet(m_list);
        m_list->addTopLevelItems(rows);
    }
    UpdateSelectAll();
}

void CLS_RecordCapacityCalc::ModifyChannel()
{
    // With no row remembered, a failure is logged and no dialog opens.
    if (m_selectedRow < 0) {
        WriteLogEntry(kLogFail, QString(), GetText(kTxtModifyDone), errno);
        return;
    }
    CLS_AddChannel dialog(this);
    dialog.SetMode(CLS_AddChannel::Mode::Modify);
    // m_entry is the entry OnSelectionChanged read from the selected row.
    dialog.SetEntry(m_entry);
    const bool confirmed = RunChannelDialog(dialog);
    QTreeWidgetItem* item = m_list->topLevelItem(m_selectedRow);
    // The row is looked up again after the dialog; a null item ends the method without changes.
    if (!item)
        return;
    const QSignalBlocker quiet(m_list);
    if (confirmed) {
        // The dialog's entry is written into the row, and m_entry is read back from the row so it
        // matches what was stored.
        WriteRow(item, m_selectedRow, dialog.Entry());
        m_entry = EntryOfRow(item);
        WriteLogEntry(kLogSucc, QString(), GetText(kTxtModifyDone), 0);
    } else {
        // On cancel only the number and name are rewritten.
        WriteRowNumber(item, m_selectedRow);
    }
}

void CLS_RecordCapacityCalc::DeleteChannels()
{
    // Rows are collected in ascending order.
    std::vector<int> ticked;
    for (int row = 0; row < m_list->topLevelItemCount(); ++row)
        if (m_list->topLevelItem(row)->checkState(kColNumber) == Qt::Checked)
            ticked.push_back(row);
    if (ticked.empty()) {
        ShowNote(this, kTxtNothingTicked);
        return;
    }
    {
        const QSignalBlocker quiet(m_list);
        // Selection is cleared before rows go, and blocked, so OnSelectionChanged does not run for
        // rows being removed.
        m_list->clearSelection();
        // Removing from the bottom up keeps the indexes still to be removed valid: with rows 1 and
        // 3 ticked, row 3 goes first and row 1 is still row 1.
        for (auto row = ticked.rbegin(); row != ticked.rend(); ++row)
            delete m_list->takeTopLevelItem(*row);
        // Survivors are renumbered from 1 and all unticked.
        for (int row = 0; row < m_list->topLevelItemCount(); ++row) {
            QTreeWidgetItem* item = m_list->topLevelItem(row);
            WriteRowNumber(item, row);
            item->setCheckState(kColNumber, Qt::Unchecked);
        }
    }
    // The remembered row may be gone or be another channel now.
    m_selectedRow = -1;
    UpdateSelectAll();
}

void CLS_RecordCapacityCalc::OnSelectionChanged()
{
    const int first = FirstSelectedRow(m_list);
    // An empty selection keeps the remembered row and entry.
    if (first < 0)
        return;
    m_selectedRow = first;
    m_entry = EntryOfRow(m_list->topLevelItem(first));
}

void CLS_RecordCapacityCalc::OnRowChanged()
{
    // During TickAll every row fires itemChanged; TickAll updates the box once at the end instead.
    if (!m_tickingAll)
        UpdateSelectAll();
}

void CLS_RecordCapacityCalc::TickAll(bool ticked)
{
    {
        // m_tickingAll is true only while the loop runs.
        const QScopedValueRollback<bool> busy(m_tickingAll, true);
        for (int row = 0; row < m_list->topLevelItemCount(); ++row)
            m_list->topLevelItem(row)->setCheckState(kColNumber, ticked ? Qt::Checked : Qt::Unchecked);
    }
    UpdateSelectAll(); // an empty list leaves it unticked
}

void CLS_RecordCapacityCalc::UpdateSelectAll()
{
    const int rows = m_list->topLevelItemCount();
    // An empty list counts as not all ticked.
    bool all = rows > 0;
    // The scan stops at the first unticked row.
    for (int row = 0; all && row < rows; ++row)
        all = m_list->topLevelItem(row)->checkState(kColNumber) == Qt::Checked;
    m_selectAll->setChecked(all);
}

// ---- inputs ----

std::int64_t CLS_RecordCapacityCalc::ValueOf(const QLineEdit* edit)
{
    // Text that is not all digits counts as 0 with no note.
    return Capacity::DigitsValue(edit->text()).value_or(0);
}

void CLS_RecordCapacityCalc::Sync(QLineEdit* edit, std::int64_t value)
{
    // Writes only when the shown value differs, which avoids an extra textChanged and keeps the
    // cursor; text that is not all digits is always rewritten.
    if (Capacity::DigitsValue(edit->text()) != value)
        SetNumber(edit, value);
}

// Like ValueOf, but text that is not all digits is reported and replaced by 0.
std::int64_t CLS_RecordCapacityCalc::DigitsOrZero(QLineEdit* edit)
{
    if (const auto value = Capacity::DigitsValue(edit->text()))
        return *value;
    ShowNote(this, kTxtPleaseInteger);
    SetNumber(edit, 0);
    return 0;
}

void CLS_RecordCapacityCalc::OnHoursChanged()
{
    const auto hours = Capacity::DigitsValue(m_hoursEdit->text());
    // Digit text up to the daily maximum is kept; anything else is reported and replaced by 0.
    if (hours && *hours <= Capacity::kMaxDailyHours)
        return;
    ShowNote(this, kTxtWrongHours);
    SetNumber(m_hoursEdit, 0);
}

std::int64_t CLS_RecordCapacityCalc::AcceptedTotalTb(std::int64_t tb)
{
    // A total above the maximum is reported and taken as 0.
    if (tb <= Capacity::kMaxTotalTb)
        return tb;
    ShowNote(this, kTxtTotalTooLarge);
    return 0;
}

void CLS_RecordCapacityCalc::OnTotalTbChanged()
{
    // The TB field is only read in KnownDiskCapacity; in the other mode it is a result written
    // under m_updating.
    if (m_mode != Mode::KnownDiskCapacity)
        return;
    // Typed text is checked for digits, then against the maximum, and the accepted value is spread
    // to the other fields.
    TakeTotalTb(AcceptedTotalTb(DigitsOrZero(m_tbEdit)));
}

void CLS_RecordCapacityCalc::TakeTotalTb(std::int64_t tb)
{
    Sync(m_tbEdit, tb);
    // G is rewritten only when it does not already map to the same TB, so a G value that maps to
    // tb is kept; otherwise 2 TB becomes 2000 G.
    if (Capacity::TbForGb(ValueOf(m_gbEdit)) != tb) {
        Sync(m_gbEdit, tb * 1000);
        // The G value may have gone to or from 0, which decides whether a disk size can be given.
        ApplyGbState();
    }
    RecomputeDisks();
}

void CLS_RecordCapacityCalc::OnTotalGbChanged()
{
    if (m_mode != Mode::KnownDiskCapacity)
        return;
    // The TB equivalent of the typed G value, used to keep both fields in step.
    const std::int64_t tb = Capacity::TbForGb(DigitsOrZero(m_gbEdit));
    // TakeTotalTb runs only when TB actually changes.
    if (ValueOf(m_tbEdit) != tb)
        TakeTotalTb(AcceptedTotalTb(tb));
    // Runs on every G change, so clearing G also clears and disables the disk size.
    ApplyGbState();
}

void CLS_RecordCapacityCalc::ApplyGbState()
{
    // Any capacity other than 0 allows a disk size.
    if (ValueOf(m_gbEdit) != 0) {
        m_diskEdit->setEnabled(true);
        return;
    }
    // Without a capacity the disk size is zeroed and the disk count recomputed.
    Sync(m_diskEdit, 0);
    m_diskEdit->setEnabled(false);
    RecomputeDisks();
}

void CLS_RecordCapacityCalc::OnDiskSizeChanged()
{
    RecomputeDisks();
}

void CLS_RecordCapacityCalc::RecomputeDisks()
{
    std::int64_t diskTb = DigitsOrZero(m_diskEdit);
    // A disk size at or above the limit is reset to 0 with no note.
    if (diskTb >= Capacity::kDiskSizeLimitTb) {
        Sync(m_diskEdit, 0);
        diskTb = 0;
    }
    // The disk count follows from the total TB and the size of one disk.
    Sync(m_disksEdit, Capacity::DisksNeeded(ValueOf(m_tbEdit), diskTb));
}

void CLS_RecordCapacityCalc::OnMonthsChanged()
{
    if (m_mode != Mode::KnownRecordTime)
        return;
    const std::int64_t months = DigitsOrZero(m_monthsEdit);
    // Days are rewritten only when the current days do not already give this many months, so days
    // that are not whole months are not overwritten; two months become TakeDays(2 *
    // kDaysPerMonth).
    if (Capacity::MonthsForDays(ValueOf(m_daysEdit)) != months)
        TakeDays(months * Capacity::kDaysPerMonth);
}

void CLS_RecordCapacityCalc::OnWeeksChanged()
{
    if (m_mode != Mode::KnownRecordTime)
        return;
    const std::int64_t weeks = DigitsOrZero(m_weeksEdit);
    // Same rule as for months: days change only when their weeks differ from the typed weeks.
    if (Capacity::WeeksForDays(ValueOf(m_daysEdit)) != weeks)
        TakeDays(weeks * Capacity::kDaysPerWeek);
}

void CLS_RecordCapacityCalc::OnDaysChanged()
{
    if (m_mode != Mode::KnownRecordTime)
        return;
    // Days are the base unit; weeks and months are derived from them.
    TakeDays(DigitsOrZero(m_daysEdit));
}

void CLS_RecordCapacityCalc::TakeDays(std::int64_t days)
{
    // A day count above the maximum is reported and taken as 0.
    if (days > Capacity::kMaxRecordDays) {
        ShowNote(this, kTxtTooManyDays);
        days = 0;
    }
    // Days, weeks and months are all written from one day count so the three stay consistent.
    Sync(m_daysEdit, days);
    Sync(m_weeksEdit, Capacity::WeeksForDays(days));
    Sync(m_monthsEdit, Capacity::MonthsForDays(days));
}

// ---- modes and calculation ----

void CLS_RecordCapacityCalc::SwitchMode(Mode mode)
{
    // Clicking the mode already in force changes nothing.
    if (mode == m_mode)
        return;
    m_mode = mode;
    PlaceGroups();
    ApplyModeState();
    // The zeroing below must not run the field handlers.
    const QScopedValueRollback<bool> busy(m_updating, true);
    // Values of the old mode do not belong to the new one, so every calculation field starts again
    // at 0.
    for (QLineEdit* edit : {m_tbEdit, m_gbEdit, m_diskEdit, m_disksEdit, m_monthsEdit, m_weeksEdit, m_daysEdit})
        SetNumber(edit, 0);
    // Without a capacity there is no disk size to give yet.
    m_diskEdit->setEnabled(false);
}

std::int64_t CLS_RecordCapacityCalc::TotalBitRate() const
{
    std::int64_t total = 0;
    // Sums the stored bit rate role of every row; the shown text is not used.
    for (int row = 0; row < m_list->topLevelItemCount(); ++row)
        total += m_list->topLevelItem(row)->data(kColNumber, kBitRateRole).toLongLong();
    return total;
}

void CLS_RecordCapacityCalc::Calculate()
{
    // The disk size is enabled before the checks, so it stays enabled even when the calculation is
    // refused.
    m_diskEdit->setEnabled(true);
    Capacity::Query query;
    query.mode = m_mode;
    query.totalKbps = TotalBitRate();
    query.hours = ValueOf(m_hoursEdit);
    // Capacity goes to the calculation in G, not TB.
    query.capacityGb = ValueOf(m_gbEdit);
    query.days = ValueOf(m_daysEdit);
    query.raid5 = m_raid5->isChecked();
    const Capacity::Result result = Capacity::Calculate(query);
    switch (result.status) {
    case Capacity::Status::NoChannels:
    case Capacity::Status::NothingPerDay:
        // No channels and nothing recorded per day share one note.
        ShowNote(this, kTxtNoChannels);
        return;
    case Capacity::Status::WrongHours:
        ShowNote(this, kTxtWrongHours);
        return;
    case Capacity::Status::NoDays:
        ShowNote(this, kTxtNoDays);
        return;
    case Capacity::Status::Ok:
        break;
    }
    // The results must not pass through the field handlers.
    const QScopedValueRollback<bool> busy(m_updating, true);
    // Only the output row is written: time in KnownDiskCapacity, capacity in KnownRecordTime.
    if (m_mode == Mode::KnownDiskCapacity) {
        SetNumber(m_monthsEdit, result.months);
        SetNumber(m_weeksEdit, result.weeks);
        SetNumber(m_daysEdit, result.days);
    } else {
        SetNumber(m_tbEdit, result.tb);
        SetNumber(m_gbEdit, result.gb);
    }
    // Runs after the results so that, in KnownRecordTime, the disk count uses the new TB.
    RecomputeDisks();
}
