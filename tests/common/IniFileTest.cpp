/*
 * Tests IniFile against files in a temporary folder. A read falls back to the given default, a
 * write replaces one key and leaves the others alone, section and key names match in any case, and
 * values are cut at 511 characters. An IniFile without a path reads empty and writes nothing.
 */
#include "common/IniFile.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(IniFileTest, ReadWriteAndDefaults)
{
    QTemporaryDir dir;
    // The sub folder does not exist yet, so the first successful write shows that the folder is
    // created along with the file.
    IniFile ini(dir.filePath("sub/DeviceIP.ini"));
    EXPECT_EQ(ini.ReadString("IP", "BeginIP", "none"), QStringLiteral("none"));
    EXPECT_NE(ini.WriteString("IP", "BeginIP", "192.168.1.10"), 0);
    EXPECT_NE(ini.WriteString("IP", "Other", "x"), 0);
    EXPECT_NE(ini.WriteString("Second", "BeginIP", "y"), 0);
    EXPECT_NE(ini.WriteString("IP", "BeginIP", "192.168.1.11"), 0);
    EXPECT_EQ(ini.ReadString("IP", "BeginIP", ""), QStringLiteral("192.168.1.11"));
    EXPECT_EQ(ini.ReadString("ip", "beginip", ""), QStringLiteral("192.168.1.11"));
    EXPECT_EQ(ini.ReadString("IP", "Other", ""), QStringLiteral("x"));
    EXPECT_EQ(ini.ReadString("Second", "BeginIP", ""), QStringLiteral("y"));
    // After CreateEmpty the file still exists but holds zero bytes, so every earlier value is gone
    // and reads return the default again.
    ini.CreateEmpty();
    EXPECT_EQ(QFile(ini.Path()).size(), 0);
    EXPECT_EQ(ini.ReadString("IP", "BeginIP", "d"), QStringLiteral("d"));
}

TEST(IniFileTest, EmptyPathReadsEmptyAndWritesNothing)
{
    IniFile ini;
    // With no path even the given default is not returned; the result is an empty string.
    EXPECT_EQ(ini.ReadString("A", "B", "default"), QString());
    EXPECT_EQ(ini.WriteString("A", "B", "C"), 0);
    ini.CreateEmpty();
}

TEST(IniFileTest, LongValuesAreCutTo511Characters)
{
    QTemporaryDir dir;
    IniFile ini(dir.filePath("x.ini"));
    ini.WriteString("S", "K", QString(600, u'a'));
    EXPECT_EQ(ini.ReadString("S", "K", "").size(), 511);
}

TEST(IniFileTest, ConfigFilesLiveInTheUsersConfigFolder)
{
    EXPECT_TRUE(IniFile::ConfigFilePath("DeviceIP.ini").endsWith("/quellmark/DeviceIP.ini"));
}
