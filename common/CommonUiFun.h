#pragma once

#include <QString>
#include <QVector>
#include <QWidget>

class QLineEdit;
class QTreeWidget;

// Controls carry the numeric ids of the window they belong to as their
// object name, so code and tests find them by id.
void SetControlId(QWidget* control, int id);
int ControlId(const QWidget* control);
template <class T> T* FindControl(const QWidget* window, int id)
{
    return window ? window->findChild<T*>(QString::number(id)) : nullptr;
}

// True when the caption, in the control's font, is wider than its width less 6 pixels.
bool IsTextCutOff(const QWidget* control);
QString CaptionOf(const QWidget* control);

// A field the user reads but does not type into: read-only, and drawn on
// the window's colour so it does not look like an input (nor greyed out
// like a disabled one). false makes it an ordinary input again.
void MarkReadOnly(QLineEdit* edit, bool readOnly = true);

// Changes the title of an existing column; nothing when the list has no header.
void SetColumnTitle(QTreeWidget* list, int column, const QString& text);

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
