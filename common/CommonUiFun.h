#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QWidget>

class QKeyEvent;
class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;

// Controls carry the numeric ids of the window they belong to as their
// object name, so code and tests find them by id.
void SetControlId(QWidget* control, int id);
int ControlId(const QWidget* control);
template <class T> T* FindControl(const QWidget* window, int id)
{
    return window ? window->findChild<T*>(QString::number(id)) : nullptr;
}
// A new control of the given kind inside parent, carrying its control id.
template <class T> T* NewControl(QWidget* parent, int id)
{
    auto* control = new T(parent);
    SetControlId(control, id);
    return control;
}

// Sub-pages that Escape puts away: hides the page and true for Escape,
// false for any other key (left to the page).
bool HideOnEscape(QWidget* page, QKeyEvent* event);

// A message box with the caption "Note" (UI text 40032) and OK.
void ShowNoteBox(QWidget* parent, const QString& text, QMessageBox::Icon icon = QMessageBox::Information);

// "IP (MAC)": how a confirmation names one device.
QString DeviceName(const QString& ip, const QString& mac);
// Asks before a change to devices: the question, the number of devices and
// each device by name, so the user sees exactly which devices will change. A
// long list goes to the box's details. Cancel is the default button when the
// change cannot be undone. True for OK.
bool ConfirmDeviceChange(QWidget* parent, const QString& question, const QString& caption, const QStringList& devices,
                         bool cancelIsDefault = false);

// True when the caption, in the control's font, is wider than its width less 6 pixels.
bool IsTextCutOff(const QWidget* control);
QString CaptionOf(const QWidget* control);
// Answers a tooltip request of a control whose caption or text is cut off
// with the whole text; true when it did (the event is then handled).
bool ShowCutOffCaption(QObject* watched, QEvent* event);

// A field the user reads but does not type into: read-only, and drawn on
// the window's colour so it does not look like an input (nor greyed out
// like a disabled one). false makes it an ordinary input again.
void MarkReadOnly(QLineEdit* edit, bool readOnly = true);

// The top row of a list's selection (the lowest index), or -1 with none selected.
int FirstSelectedRow(const QTreeWidget* list);

// Changes the title of an existing column; nothing when the list has no header.
void SetColumnTitle(QTreeWidget* list, int column, const QString& text);
// A column width that shows its whole title and, when given, a sample of
// its widest cell (a MAC, an address), and is never below the minimum.
int ColumnWidthFor(const QTreeWidget* list, const QString& title, int minimum, const QString& widestCell = {});
// Grows the item's column so that its text, and the mark before it when it
// has one, is never cut; a column never shrinks here.
void GrowColumnToFit(QTreeWidgetItem* item, int column);

struct ListSortState {
    QTreeWidget* list = nullptr;
    int column = 0;
    int descending = 0;
    QVector<int> numericColumns; // 1 where the column holds numbers
};

// Sorts by a column; the same column again flips the direction. The memory
// of the last column is shared by every list (so the first click on column 0
// sorts descending).
void SortListByColumn(int column, ListSortState& state);
void ResetSortMemoryForTest();

// 1 when the user chose a folder (stored in path), 0 otherwise.
int BrowseForFolder(QWidget* owner, QString& path);
