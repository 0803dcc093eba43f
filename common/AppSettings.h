#pragma once

#include <QString>
#include <QVariant>

// What the program remembers between runs for the user (window, pages,
// lists, choosers): one INI file in the user's config folder
// ($XDG_CONFIG_HOME/quellmark/quellmark.conf), read and written through
// QSettings on the GUI thread. Keys are "Group/name".
class AppSettings {
public:
    static QString FilePath();
    static QVariant Value(const QString& key, const QVariant& defaultValue = {});
    // Written to the file at once.
    static void SetValue(const QString& key, const QVariant& value);
};
