/*
 * Stores and restores the main window's geometry, page index, WriteFile flag and list header
 * states through AppSettings under fixed keys. A page's list states are keyed by page index and
 * list object name, so saving and restoring must see the same names on the same page.
 */
#include "app/WindowSettings.h"

#include "common/AppSettings.h"

#include <QHeaderView>
#include <QTreeView>
#include <QWidget>

namespace {

const QString kGeometry = QStringLiteral("Window/geometry");
const QString kPage = QStringLiteral("Window/page");
const QString kWriteFile = QStringLiteral("Window/writeFile");

QString ListKey(int pageIndex, const QTreeView* list)
{
    // For page 2 and a list named "1005" the key is "Lists/page2-1005".
    return QStringLiteral("Lists/page%1-%2").arg(pageIndex).arg(list->objectName());
}

// The lists whose columns the user sees and can change.
QList<QTreeView*> ListsOf(const QWidget* page)
{
    QList<QTreeView*> lists;
    for (QTreeView* list : page->findChildren<QTreeView*>()) {
        // Unnamed lists would all share one key, and lists with a hidden header have no columns
        // the user can change, so both are left out.
        if (!list->objectName().isEmpty() && !list->isHeaderHidden())
            lists << list;
    }
    return lists;
}

} // namespace

void WindowSettings::SaveWindow(const QWidget* window, int page, bool writeFile)
{
    AppSettings::SetValue(kGeometry, window->saveGeometry());
    AppSettings::SetValue(kPage, page);
    AppSettings::SetValue(kWriteFile, writeFile);
}

bool WindowSettings::RestoreGeometry(QWidget* window)
{
    const QByteArray geometry = AppSettings::Value(kGeometry).toByteArray();
    // An empty value means nothing was saved, and restoreGeometry is then not called at all.
    return !geometry.isEmpty() && window->restoreGeometry(geometry);
}

int WindowSettings::LastPage()
{
    bool ok = false;
    const int page = AppSettings::Value(kPage).toInt(&ok);
    // A missing or non-numeric value fails toInt and gives -1.
    return ok ? page : -1;
}

bool WindowSettings::WriteFile()
{
    return AppSettings::Value(kWriteFile, false).toBool();
}

void WindowSettings::SaveLists(int pageIndex, const QWidget* page)
{
    for (const QTreeView* list : ListsOf(page))
        AppSettings::SetValue(ListKey(pageIndex, list), list->header()->saveState());
}

void WindowSettings::RestoreLists(int pageIndex, QWidget* page)
{
    for (QTreeView* list : ListsOf(page)) {
        const QByteArray state = AppSettings::Value(ListKey(pageIndex, list)).toByteArray();
        // A list with no saved state keeps its current columns.
        if (!state.isEmpty())
            list->header()->restoreState(state);
    }
}
