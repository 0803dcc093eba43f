#include "common/CommandLine.h"
#include "common/LanguageManager.h"

#include <gtest/gtest.h>

namespace {

using Action = CommandLine::Action;

struct Case {
    QStringList arguments; // after the program name
    Action action;
    int languageFlag;
    const char* errorPart; // a piece of the error text, or nullptr
};

const Case kCases[] = {
    {{}, Action::Run, -1, nullptr},
    {{"--help"}, Action::ShowHelp, -1, nullptr},
    {{"-h"}, Action::ShowHelp, -1, nullptr},
    {{"--version"}, Action::ShowVersion, -1, nullptr},
    {{"--version", "--help"}, Action::ShowHelp, -1, nullptr},
    {{"--language", "en"}, Action::Run, kLanguageEnglish, nullptr},
    {{"--language=zh"}, Action::Run, kLanguageChinese, nullptr},
    {{"--language", "ZH"}, Action::Run, kLanguageChinese, nullptr},
    {{"--language", "fr"}, Action::Error, -1, "'fr'"},
    {{"--language"}, Action::Error, -1, "language"},
    {{"--colour"}, Action::Error, -1, "colour"},
    {{"extra"}, Action::Error, -1, "'extra'"},
    // Before Qt takes its options off the line they are still there: help
    // and version must win over them, and their letters must not be ours.
    {{"-platform", "offscreen", "--version"}, Action::ShowVersion, -1, nullptr},
    {{"-platformtheme", "x", "-reverse"}, Action::Error, -1, nullptr},
    {{"--bogus", "--help"}, Action::ShowHelp, -1, nullptr},
};

} // namespace

TEST(CommandLine, Table)
{
    for (const Case& c : kCases) {
        const QStringList arguments = QStringList{QStringLiteral("quellmark")} + c.arguments;
        const CommandLine line = CommandLine::Parse(arguments);
        const QString shown = c.arguments.join(u' ');
        EXPECT_EQ(line.GetAction(), c.action) << qPrintable(shown);
        EXPECT_EQ(line.LanguageFlag(), c.languageFlag) << qPrintable(shown);
        if (c.errorPart) {
            EXPECT_TRUE(line.Error().contains(QLatin1String(c.errorPart))) << qPrintable(line.Error());
        }
        if (c.action != Action::Error) {
            EXPECT_TRUE(line.Error().isEmpty()) << qPrintable(shown);
        }
    }
}

TEST(CommandLine, HelpNamesOptionsSettingAndFiles)
{
    const QString help = CommandLine::HelpText();
    for (const char* part : {"--help", "--version", "--language en|zh", "QUELLMARK_CONFINE", "XDG_STATE_HOME",
                             "XDG_CONFIG_HOME", "Options:", "Environment:", "Files:"})
        EXPECT_TRUE(help.contains(QLatin1String(part))) << part;
    for (const QString& row : help.split(u'\n'))
        EXPECT_LE(row.size(), 80) << qPrintable(row);
}

TEST(CommandLine, VersionIsProgramAndNumber)
{
    EXPECT_TRUE(CommandLine::VersionText().startsWith(QStringLiteral("quellmark 1.")));
}
