// Helpers shared by the tests.
#pragma once

#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <dlfcn.h>

#include <string>

namespace TestSupport {

// Folder holding one build of a test double ("full", "v99", ...).
inline QString DoublesFolder(const char* variant)
{
    return QStringLiteral(QM_BIN_DIR "/../doubles/") + QString::fromLatin1(variant);
}

// A control function of a loaded test double, by name.
template <class Fn> Fn DoubleFunction(const QString& libraryPath, const char* name)
{
    void* handle = dlopen(libraryPath.toLocal8Bit().constData(), RTLD_NOW | RTLD_NOLOAD);
    return handle ? reinterpret_cast<Fn>(dlsym(handle, name)) : nullptr;
}

} // namespace TestSupport
