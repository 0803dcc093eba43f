#pragma once

#include <QString>
#include <QStringList>

// A shared library opened at run time by its path. Exports are resolved one
// by one; a missing export is not an error here, the caller decides.
class SharedLibrary {
public:
    SharedLibrary() = default;
    ~SharedLibrary(); // keeps the library loaded: device libraries live until exit
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // Opens folder + fileName. An empty folder means the program's private
    // library folder (PrivateFolders()), never the loader's search order:
    // neither the current folder nor a library path from the environment
    // can put another library in its place. On failure, Error() says why.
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

    // Where the program's own libraries are looked for, in this order: the
    // installed layout's private folder relative to the program, then the
    // program's own folder (the build tree).
    static QStringList PrivateFolders();

private:
    bool OpenPath(const QString& path);

    void* m_handle = nullptr;
    QString m_error;
    QString m_path;
};
