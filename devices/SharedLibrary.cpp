#include "devices/SharedLibrary.h"

#include <QFile>

#include <dlfcn.h>

SharedLibrary::~SharedLibrary() = default;

bool SharedLibrary::Open(const QString& folder, const QString& fileName)
{
    m_path = folder.isEmpty() || folder.endsWith(u'/') ? folder + fileName : folder + u'/' + fileName;
    dlerror();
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
    if (!version)
        return true;
    const int found = version();
    if (found == expectedVersion)
        return true;
    m_error = QStringLiteral("interface version %1, this program speaks %2").arg(found).arg(expectedVersion);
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
