/*
 * UI helpers for pages: numeric control ids kept in the object name, note and confirmation boxes
 * through Prompt, caption and cut-off checks for tooltips, read-only styling, column sizing, and a
 * list sort whose column and direction are remembered process-wide between calls. In
 * SortListByColumn a click on the column of the last sort flips the direction, any other column
 * starts ascending, and ResetSortMemoryForTest clears that memory.
 */
#include "common/CommonUiFun.h"

#include "common/CommonFun.h"
#include "common/LanguageManager.h"
#include "common/Prompt.h"

#include <QHelpEvent>
#include <QToolTip>
#include <QAbstractButton>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QStyle>
#include <QTreeWidget>

#include <algorithm>
#include <vector>

namespace {

constexpr unsigned kNoteCaption = 40032;
constexpr unsigned kTxtDevicesToChange = 4619;
// More device names than this make the box taller than a small screen.
constexpr qsizetype kDevicesInText = 10;

struct SortMemory {
    int column = 0;
    int descending = 0;
};

SortMemory& Memory()
{
    static SortMemory memory;
    return memory;
}

} // namespace

void SetControlId(QWidget* control, int id)
{
    // The id is the object name's decimal text; ControlId reads it back, and a name that is not a
    // number reads as 0.
    control->setObjectName(QString::number(id));
}

bool HideOnEscape(QWidget* page, QKeyEvent* event)
{
    if (event->key() != Qt::Key_Escape)
        return false;
    event->accept();
    page->hide();
    return true;
}

void ShowNoteBox(QWidget* parent, const QString& text, QMessageBox::Icon icon)
{
    Prompt::Message(parent, text, GetText(kNoteCaption), icon);
}

QString DeviceName(const QString& ip, const QString& mac)
{
    return QStringLiteral("%1 (%2)").arg(ip, mac);
}

bool ConfirmDeviceChange(QWidget* parent, const QString& question, const QString& caption, const QStringList& devices,
                         bool cancelIsDefault)
{
    // The count is appended to the caption text with no separator.
    QString text = question + u'\n' + GetText(kTxtDevicesToChange) + QString::number(devices.size());
    Prompt::QuestionOptions options;
    options.cancelIsDefault = cancelIsDefault;
    // Up to ten names go into the box text; more go into the expandable details so the box stays
    // small.
    if (devices.size() <= kDevicesInText)
        text += u'\n' + devices.join(u'\n');
    else
        options.details = devices.join(u'\n');
    return Prompt::Question(parent, text, caption, QMessageBox::Question, options);
}

int ControlId(const QWidget* control)
{
    bool ok = false;
    // A null control also gives 0.
    const int id = control ? control->objectName().toInt(&ok) : 0;
    return ok ? id : 0;
}

QString CaptionOf(const QWidget* control)
{
    if (auto button = qobject_cast<const QAbstractButton*>(control))
        return button->text();
    if (auto label = qobject_cast<const QLabel*>(control))
        return label->text();
    if (auto group = qobject_cast<const QGroupBox*>(control))
        return group->title();
    if (auto edit = qobject_cast<const QLineEdit*>(control))
        return edit->text();
    return {};
}

bool IsTextCutOff(const QWidget* control)
{
    if (!control)
        return false;
    // Ampersands mark shortcut letters and are not drawn, so "&Save" is measured as "Save".
    const QString caption = QString(CaptionOf(control)).remove(u'&');
    const int needed = QFontMetrics(control->font()).horizontalAdvance(caption);
    // The 6-pixel margin counts a text that nearly fills the control as cut off.
    return needed > control->contentsRect().width() - 6;
}

void MarkReadOnly(QLineEdit* edit, bool readOnly)
{
    edit->setReadOnly(readOnly);
    // The palette is reset first, so a field made editable again loses the window-coloured base it
    // had while read-only.
    edit->setPalette(QPalette());
    if (!readOnly)
        return;
    QPalette palette = edit->palette();
    // A read-only field takes the window's background as its base so it looks unlike an editable
    // one.
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    edit->setPalette(palette);
}

int FirstSelectedRow(const QTreeWidget* list)
{
    int first = -1;
    for (QTreeWidgetItem* item : list->selectedItems()) {
        const int row = list->indexOfTopLevelItem(item);
        // Selected items come in no row order, so the smallest index is searched; -1 when nothing
        // is selected.
        if (first < 0 || row < first)
            first = row;
    }
    return first;
}

void SetColumnTitle(QTreeWidget* list, int column, const QString& text)
{
    if (!list || list->isHeaderHidden() || column < 0 || column >= list->columnCount())
        return;
    list->headerItem()->setText(column, text);
}

int ColumnWidthFor(const QTreeWidget* list, const QString& title, int minimum, const QString& widestCell)
{
    // Room for the sort mark beside a title and for the cell margins.
    constexpr int kTitleRoom = 24;
    constexpr int kCellRoom = 16;
    int width = qMax(minimum, QFontMetrics(list->header()->font()).horizontalAdvance(title) + kTitleRoom);
    if (!widestCell.isEmpty())
        width = qMax(width, QFontMetrics(list->font()).horizontalAdvance(widestCell) + kCellRoom);
    return width;
}

void GrowColumnToFit(QTreeWidgetItem* item, int column)
{
    QTreeWidget* list = item->treeWidget();
    if (!list)
        return;
    constexpr int kMarkGap = 4;
    // Only the cell text is measured; an icon adds its width and a 4-pixel gap, and the column
    // only ever grows.
    int needed = ColumnWidthFor(list, QString(), 0, item->text(column));
    if (!item->icon(column).isNull())
        needed += list->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, list) + kMarkGap;
    if (needed > list->header()->sectionSize(column))
        list->header()->resizeSection(column, needed);
}

void SortListByColumn(int column, ListSortState& state)
{
    SortMemory& memory = Memory();
    // The memory is shared by every list, so clicking the same column index on another list flips
    // the direction too.
    if (column == memory.column) {
        memory.descending = !memory.descending;
    } else {
        memory.column = column;
        memory.descending = 0;
    }
    state.column = column;
    state.descending = memory.descending;
    QTreeWidget* list = state.list;
    if (!list)
        return;
    // A column is numeric only where numericColumns holds 1 at its index; columns past its end
    // sort as text.
    const bool numeric = column < state.numericColumns.size() && state.numericColumns[column] == 1;
    const bool descending = state.descending != 0;
    // Taking rows out while one is current or selected moves the current row
    // at every step: let go of both first and give them back after the sort.
    QTreeWidgetItem* current = list->currentItem();
    const QList<QTreeWidgetItem*> selected = list->selectedItems();
    list->setCurrentItem(nullptr);
    list->clearSelection();
    // With ten thousand rows, taking them out one by one (a model change
    // each) and making both keys at every comparison each cost more than a
    // click may take: the rows come out at once and each key is made once.
    struct Row {
        long long number = 0;
        QByteArray text;
        QTreeWidgetItem* item = nullptr;
    };
    std::vector<Row> rows;
    for (QTreeWidgetItem* item : list->invisibleRootItem()->takeChildren()) {
        const QString text = item->text(column);
        // Numeric keys come from LeadingNumber, so "10 MB" sorts after "9 MB"; text keys compare
        // UTF-8 bytes, so "B" comes before "a".
        rows.push_back(numeric ? Row{LeadingNumber(text), {}, item} : Row{0, text.toUtf8(), item});
    }
    // Descending swaps the operands instead of reversing the result, so the stable sort keeps rows
    // with equal keys in their earlier order both ways.
    std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
        const Row& first = descending ? b : a;
        const Row& second = descending ? a : b;
        return numeric ? first.number < second.number : first.text < second.text;
    });
    QList<QTreeWidgetItem*> items;
    items.reserve(static_cast<qsizetype>(rows.size()));
    for (const Row& row : rows)
        items << row.item;
    list->addTopLevelItems(items);
    for (QTreeWidgetItem* item : selected)
        item->setSelected(true);
    // NoUpdate gives the current item back without changing the selection restored just above.
    if (current)
        list->setCurrentItem(current, 0, QItemSelectionModel::NoUpdate);
}

void ResetSortMemoryForTest()
{
    Memory() = SortMemory{};
}

int BrowseForFolder(QWidget* owner, QString& path)
{
    const QString chosen = Prompt::FolderName(owner, QStringLiteral("Select a folder"));
    if (chosen.isEmpty())
        return 0;
    // The path is cut to 1023 characters; a cancelled chooser returns 0 and leaves the path
    // unchanged.
    path = chosen.left(1023);
    return 1;
}

bool ShowCutOffCaption(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::ToolTip)
        return false;
    auto* control = qobject_cast<QWidget*>(watched);
    // False lets normal tooltip handling go on when the object is not a widget or its caption
    // fits.
    if (!control || !IsTextCutOff(control))
        return false;
    QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), CaptionOf(control), control);
    return true;
}
