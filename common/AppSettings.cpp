/*
 * Each call opens the file afresh through a temporary QSettings in INI format at the path FilePath
 * gives, so nothing is cached between reads and writes.
 */
#include "common/AppSettings.h"

#include "common/IniFile.h"

#include <QSettings>

QString AppSettings::FilePath()
{
    return IniFile::ConfigFilePath(QStringLiteral("quellmark.conf"));
}

QVariant AppSettings::Value(const QString& key, const QVariant& defaultValue)
{
    return QSettings(FilePath(), QSettings::IniFormat).value(key, defaultValue);
}

void AppSettings::SetValue(const QString& key, const QVariant& value)
{
    QSettings(FilePath(), QSettings::IniFormat).setValue(key, value);
}
