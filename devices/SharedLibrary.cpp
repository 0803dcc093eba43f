/*
 * Loads a shared library with dlopen and keeps the path and a readable error of the last attempt.
 * OpenVersioned also calls an exported version function and closes the library on a mismatch.
 */
#include "devices/SharedLibrary.h"

#include "common/BuildSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

SharedLibrary::~SharedLibrary() = default;

QStringList SharedLibrary::PrivateFolders()
{
    // The kernel's link to the running program; not a path anyone else sets.
    const QString self = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    // An unreadable link gives an empty target, which is not absolute, so no folder is offered and
    // Open fails rather than searching relative paths.
    if (!QFileInfo(self).isAbsolute())
        return {}; // no /proc: better no library than one from the current folder
    const QDir program = QFileInfo(self).absoluteDir();
    return {QDir::cleanPath(program.filePath(QString::fromLatin1(BuildSettings::kLibrariesFromProgram))),
            program.path()};
}

bool SharedLibrary::Open(const QString& folder, const QString& fileName)
{
    // A given folder is used without checking that the file exists; dlopen reports any failure.
    if (!folder.isEmpty())
        return OpenPath(QDir(folder).filePath(fileName));
    const QStringList folders = PrivateFolders();
    for (const QString& candidate : folders) {
        const QString path = QDir(candidate).filePath(fileName);
        if (QFileInfo::exists(path))
            return OpenPath(path);
    }
    m_path.clear();
    m_error = QStringLiteral("%1 is in none of the program's library folders (%2)")
                  .arg(fileName, folders.join(QStringLiteral(", ")));
    return false;
}

bool SharedLibrary::OpenPath(const QString& path)
{
    m_path = path;
    // Clears any earlier dlerror text, so the text read after a failed dlopen belongs to this
    // call.
    dlerror();
    // RTLD_NOW resolves all symbols at load, so missing ones fail here instead of at first use.
    m_handle = dlopen(QFile::encodeName(m_path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        const char* why = dlerror();
        m_error = why ? QString::fromLocal8Bit(why) : QStringLiteral("unknown error");
        return false;
    }
    m_error.clear();
    return true;
}

bool SharedLibrary::OpenVersioned(const QString& folder, const QString& fileName, const char* versionSymbol,
                                  int expectedVersion)
{
    if (!Open(folder, fileName))
        return false;
    using VersionFn = int (*)();
    auto version = reinterpret_cast<VersionFn>(Resolve(versionSymbol));
    // A library without the version symbol is accepted.
    if (!version)
        return true;
    const int found = version();
    if (found == expectedVersion)
        return true;
    m_error = QStringLiteral("interface version %1, this program speaks %2").arg(found).arg(expectedVersion);
    // On a mismatch the handle is closed, but m_path and the error remain for the caller.
    Close();
    return false;
}

void* SharedLibrary::Resolve(const char* name) const
{
    return m_handle ? dlsym(m_handle, name) : nullptr;
}

void SharedLibrary::Close()
{
    if (m_handle)
        dlclose(m_handle);
    m_handle = nullptr;
}
