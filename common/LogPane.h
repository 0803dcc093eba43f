#pragma once

#include <QString>

// Where the operation log shows its lines. Called with the log's lock held,
// from any thread; an implementation that owns widgets must hand the work to
// the GUI thread itself.
class LogPane {
public:
    virtual ~LogPane() = default;
    virtual int RowCount() const = 0;
    virtual void DeleteAllRows() = 0;
    virtual void AddRow(int row, const QString& number, const QString& line) = 0;
};
