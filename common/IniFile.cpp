/*
 * Reads or rewrites the whole INI file on each call. ReadString scans for a matching section and
 * key, comparing names without case. WriteString loads every line, replaces or inserts one
 * key=value line, and writes the file back through QSaveFile with CRLF endings. Paths are cut to
 * 255 characters and read values to 511. An empty path makes each call on the file do nothing, and
 * ReadString then returns empty.
 */
#include "common/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringList>

namespace {

constexpr int kMaxPath = 255;
constexpr int kMaxValue = 511;

// A missing or unreadable file gives no lines; the CR before each LF is dropped, and the empty
// piece after a final newline is removed.
QStringList ReadLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    for (QString& line : lines)
        if (line.endsWith(u'\r'))
            line.chop(1);
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

bool IsSectionHeader(const QString& line, QString* name)
{
    const QString t = line.trimmed();
    if (!t.startsWith(u'[') || !t.endsWith(u']'))
        return false;
    *name = t.mid(1, t.size() - 2).trimmed();
    return true;
}

// eq <= 0 rejects lines without '=' and lines that start with it; lines beginning with ';' are
// comments.
bool SplitKey(const QString& line, QString* key, QString* value)
{
    const qsizetype eq = line.indexOf(u'=');
    if (eq <= 0 || line.trimmed().startsWith(u';'))
        return false;
    *key = line.left(eq).trimmed();
    *value = line.mid(eq + 1).trimmed();
    return true;
}

} // namespace

IniFile::IniFile(const QString& path) : m_path(path.left(kMaxPath))
{
}

QString IniFile::ConfigFilePath(const QString& fileName)
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (folder.isEmpty())
        folder = QDir::homePath() + QStringLiteral("/.config");
    return folder + QStringLiteral("/quellmark/") + fileName;
}

QString IniFile::ReadString(const QString& section, const QString& key, const QString& defaultValue) const
{
    if (m_path.isEmpty())
        return {};
    QString current;
    // A key matches only under a header of the asked section; the first match in file order wins,
    // even across repeated sections.
    for (const QString& line : ReadLines(m_path)) {
        QString name, k, v;
        if (IsSectionHeader(line, &name))
            current = name;
        else if (current.compare(section, Qt::CaseInsensitive) == 0 && SplitKey(line, &k, &v) &&
                 k.compare(key, Qt::CaseInsensitive) == 0)
            return v.left(kMaxValue);
    }
    return defaultValue.left(kMaxValue);
}

int IniFile::WriteString(const QString& section, const QString& key, const QString& value)
{
    if (m_path.isEmpty())
        return 0;
    QStringList lines = ReadLines(m_path);
    QString current;
    // sectionEnd is the index just past the section's last non-blank line, where a new key goes.
    // For the lines [a], x=1, a blank line and [b], adding y to section a gives sectionEnd 2 and
    // the result [a], x=1, y=2, blank, [b].
    qsizetype sectionEnd = -1;
    bool written = false;
    for (qsizetype i = 0; i < lines.size() && !written; ++i) {
        QString name, k, v;
        if (IsSectionHeader(lines[i], &name)) {
            // The next header after the section ends the scan, so only the first copy of a section
            // is searched here.
            if (sectionEnd >= 0)
                break;
            current = name;
            if (current.compare(section, Qt::CaseInsensitive) == 0)
                sectionEnd = i + 1;
        } else if (current.compare(section, Qt::CaseInsensitive) == 0) {
            if (SplitKey(lines[i], &k, &v) && k.compare(key, Qt::CaseInsensitive) == 0) {
                // The line is rewritten with the caller's spelling of the key and no spaces around
                // '='.
                lines[i] = key + u'=' + value;
                written = true;
            } else if (!lines[i].trimmed().isEmpty()) {
                sectionEnd = i + 1;
            }
        }
    }
    if (!written) {
        if (sectionEnd < 0) {
            lines << u'[' + section + u']';
            sectionEnd = lines.size();
        }
        lines.insert(sectionEnd, key + u'=' + value);
    }
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the old file in place.
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return 0;
    file.write((lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
    return file.commit() ? 1 : 0;
}

void IniFile::CreateEmpty()
{
    if (m_path.isEmpty())
        return;
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QFile file(m_path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.close();
}
