/*
 * Builds CSV text: one field quoted only when needed, or a line of fields joined by commas.
 */
#include "discovery/CsvFormat.h"

QString CsvFormat::Field(const QString& text)
{
    const bool needsQuotes = text.contains(u',') || text.contains(u'"') || text.contains(u'\r') || text.contains(u'\n');
    if (!needsQuotes)
        return text;
    QString quoted = text;
    // For example, a"b becomes "a""b" and x,y becomes "x,y".
    quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

QString CsvFormat::Line(const QStringList& fields)
{
    QStringList out;
    out.reserve(fields.size());
    for (const QString& field : fields)
        out << Field(field);
    return out.join(u',');
}
