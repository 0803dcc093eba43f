#pragma once

#include <QString>

// A small INI file accessor ([section] key=value). The files live in the
// user's config folder; see ConfigFilePath.
class IniFile {
public:
    explicit IniFile(const QString& path = {});

    // At most 511 characters; the default when the key is missing; empty when
    // the path is empty.
    QString ReadString(const QString& section, const QString& key, const QString& defaultValue) const;
    // Non-zero when written; 0 when the path is empty or the file cannot be written.
    int WriteString(const QString& section, const QString& key, const QString& value);
    // Empties the file, creating it (and its folder) when missing.
    void CreateEmpty();

    QString Path() const { return m_path; }

    // The full path of a configuration file by its name, in the user's
    // config folder ($XDG_CONFIG_HOME/quellmark).
    static QString ConfigFilePath(const QString& fileName);

private:
    QString m_path;
};
