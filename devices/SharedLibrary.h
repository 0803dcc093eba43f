#pragma once

#include <QString>

// A shared library opened by file name at run time. Exports are resolved one
// by one; a missing export is not an error here, the caller decides.
class SharedLibrary {
public:
    SharedLibrary() = default;
    ~SharedLibrary(); // keeps the library loaded: device libraries live until exit
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // Opens folder + fileName (an empty folder uses the loader's search
    // order). On failure, Error() says why.
    bool Open(const QString& folder, const QString& fileName);
    // Open() and, when the library exports versionSymbol (int(void)), a check
    // that it reports expectedVersion; a library of another version is closed.
    bool OpenVersioned(const QString& folder, const QString& fileName, const char* versionSymbol, int expectedVersion);
    bool IsOpen() const { return m_handle != nullptr; }
    void* Resolve(const char* name) const;
    // Unloads; used only when a library is refused after opening.
    void Close();
    QString Error() const { return m_error; }
    QString Path() const { return m_path; }

private:
    void* m_handle = nullptr;
    QString m_error;
    QString m_path;
};
