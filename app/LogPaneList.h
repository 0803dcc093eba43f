#pragma once

#include "common/LogPane.h"

#include <QPointer>

class CDataTipListCtrl;

// The operation log's view of the main window's log list. The log calls it
// under its own lock from any thread; the row count is kept here and the
// list itself is changed on the GUI thread, in call order.
class LogPaneList : public LogPane {
public:
    explicit LogPaneList(CDataTipListCtrl* list);

    int RowCount() const override { return m_rows; }
    void DeleteAllRows() override;
    void AddRow(int row, const QString& number, const QString& line) override;

private:
    QPointer<CDataTipListCtrl> m_list;
    int m_rows = 0;
};
