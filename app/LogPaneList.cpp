/*
 * Feeds operation log rows into the log pane. Each change is posted through GuiDispatch to run on
 * the pane, and a QPointer check skips a pane deleted meanwhile; m_rows follows the row count.
 */
#include "app/LogPaneList.h"

#include "common/CDataTipListCtrl.h"
#include "common/GuiDispatch.h"

LogPaneList::LogPaneList(CDataTipListCtrl* list) : m_list(list)
{
}

void LogPaneList::DeleteAllRows()
{
    m_rows = 0;
    QPointer<CDataTipListCtrl> list = m_list;
    if (list)
        GuiDispatch::Post(list, [list] {
            if (list)
                list->clear();
        });
}

void LogPaneList::AddRow(int row, const QString& number, const QString& line)
{
    m_rows = row + 1;
    QPointer<CDataTipListCtrl> list = m_list;
    if (!list)
        return;
    GuiDispatch::Post(list, [list, number, line] {
        if (!list)
            return;
        auto* item = new QTreeWidgetItem(list, QStringList{number, line});
        list->scrollToItem(item);
    });
}
