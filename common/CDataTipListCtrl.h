#pragma once

#include <QTreeWidget>

// A report list whose tooltip shows the whole row under the mouse as
// "title: value" pairs. Used for the log pane and the device lists.
class CDataTipListCtrl : public QTreeWidget {
    Q_OBJECT
public:
    explicit CDataTipListCtrl(QWidget* parent = nullptr);

    // The tool id of the visible row under the point (row + 1), or -1.
    int OnToolHitTest(const QPoint& viewportPoint) const;
    // The tooltip text of a row: "title: value" per column, one space apart.
    QString RowTipText(int row) const;

protected:
    bool viewportEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
};
