/*
 * A flat QTreeWidget that selects whole rows and answers tooltip events in its viewport itself:
 * OnToolHitTest maps the mouse point to a top-level row as row + 1, RowTipText builds that row's
 * text, and viewportEvent shows it over the row's rectangle or hides any tip.
 */
#include "common/CDataTipListCtrl.h"

#include "common/ListRowDelegate.h"

#include <QCloseEvent>
#include <QHelpEvent>
#include <QToolTip>

CDataTipListCtrl::CDataTipListCtrl(QWidget* parent) : QTreeWidget(parent)
{
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setItemsExpandable(false);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setItemDelegate(new ListRowDelegate(this));
}

int CDataTipListCtrl::OnToolHitTest(const QPoint& viewportPoint) const
{
    if (!viewport()->rect().contains(viewportPoint) || topLevelItemCount() == 0)
        return -1;
    QTreeWidgetItem* item = itemAt(viewportPoint);
    // Child items get no tool id; only top-level rows do.
    if (!item || item->parent())
        return -1;
    // Example: the third top-level row (index 2) gives tool id 3; 0 is never returned, so only -1
    // means no row.
    return indexOfTopLevelItem(item) + 1;
}

QString CDataTipListCtrl::RowTipText(int row) const
{
    QTreeWidgetItem* item = topLevelItem(row);
    if (!item)
        return {};
    QStringList parts;
    for (int column = 0; column < columnCount(); ++column)
        parts << headerItem()->text(column).left(80) + QStringLiteral(": ") + item->text(column);
    return parts.join(u' ');
}

bool CDataTipListCtrl::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int tool = OnToolHitTest(help->pos());
        if (tool < 0)
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), RowTipText(tool - 1), viewport(),
                               visualItemRect(topLevelItem(tool - 1)));
        // The event is taken in both cases, so the base class never shows a tip of its own.
        return true;
    }
    return QTreeWidget::viewportEvent(event);
}

void CDataTipListCtrl::closeEvent(QCloseEvent* event)
{
    // A detached log pane must not be closed on its own.
    event->ignore();
}
