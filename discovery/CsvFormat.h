#pragma once

#include <QString>
#include <QStringList>

// Lines of a comma-separated file. A field that holds a comma, a quote or a
// line break is put in quotes with its quotes doubled, so texts that devices
// report cannot shift the columns; every other field is written as it is.
class CsvFormat {
public:
    static QString Field(const QString& text);
    static QString Line(const QStringList& fields);
};
