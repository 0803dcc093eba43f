/*
 * Checks how SharedLibrary finds and opens a shared object when no folder is given. The first test
 * opens a device library by bare file name and expects it from the build's bin folder. The second
 * copies that library under a new name into a temporary current folder and expects the open to
 * fail. It also expects the error text to name both the file and the folder searched.
 */
#include "devices/SharedLibrary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Resolves links and relative parts so two spellings of the same file compare equal; an empty
// string comes back for a path that does not exist.
QString Canonical(const QString& path)
{
    return QFileInfo(path).canonicalFilePath();
}

// The test programs lie in the build's bin/ folder beside the device
// libraries, as the program does in the build tree.
TEST(SharedLibrary, WithoutAFolderTheLibraryBesideTheProgramIsOpenedByItsPath)
{
    SharedLibrary library;
    ASSERT_TRUE(library.Open({}, QStringLiteral("libLanProbe.so"))) << qPrintable(library.Error());
    // Path reports the file that was actually loaded, so this shows the bin folder was used rather
    // than a search of system folders.
    EXPECT_EQ(Canonical(library.Path()), Canonical(QStringLiteral(QM_BIN_DIR "/libLanProbe.so")));
    EXPECT_NE(library.Resolve("LanProbe_GetVersion"), nullptr);
    library.Close();
}

TEST(SharedLibrary, ALibraryOnlyInTheCurrentFolderIsRefusedWithTheFoldersLookedIn)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString name = QStringLiteral("libQmOnlyInTheCurrentFolder.so");
    // The copy is a loadable library under a name found nowhere else, so only the current folder
    // could supply it.
    ASSERT_TRUE(QFile::copy(QStringLiteral(QM_BIN_DIR "/libLanProbe.so"), folder.filePath(name)));
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder.path()));

    SharedLibrary library;
    const bool opened = library.Open({}, name);
    // The old current folder is restored before any check, so a failing expectation does not leave
    // later tests running in the temporary folder.
    QDir::setCurrent(before);

    EXPECT_FALSE(opened);
    EXPECT_FALSE(library.IsOpen());
    EXPECT_TRUE(library.Path().isEmpty());
    EXPECT_TRUE(library.Error().contains(name)) << qPrintable(library.Error());
    EXPECT_TRUE(library.Error().contains(Canonical(QStringLiteral(QM_BIN_DIR)))) << qPrintable(library.Error());
    // Exactly two private folders are expected, the first ending in the quellmark folder name.
    const QStringList folders = SharedLibrary::PrivateFolders();
    ASSERT_EQ(folders.size(), 2);
    EXPECT_TRUE(folders[0].endsWith(QStringLiteral("/quellmark"))) << qPrintable(folders[0]);
}

} // namespace
