/*
 * Checks the language switch and its text tables. GetText looks a number up in the table of the
 * language applied last, and a number that is not there gives an empty text. ApplyLanguageChoice
 * treats flag 1 as English and every other flag as Chinese, and it also installs or removes Qt's
 * own translation. The start language comes from a stored choice when a valid one is set, and from
 * the desktop locale otherwise. All tests share one LanguageManager instance, so each one that
 * switches language puts English back at its end.
 */
#include "common/LanguageManager.h"

#include <QCoreApplication>
#include <QLocale>

#include <gtest/gtest.h>

#include <utility>

namespace {

struct LanguageRestore {
    // The destructor runs at scope end even when an expectation fails, so the next test still
    // starts from English.
    ~LanguageRestore() { ApplyLanguageChoice(kLanguageEnglish); }
};

} // namespace

TEST(Language, TablesHoldTheSameNumbersAndChineseHas1110Only)
{
    LanguageRestore restore;
    ApplyLanguageChoice(kLanguageEnglish);
    EXPECT_EQ(GetText(2000), QStringLiteral("Network device search"));
    // 1110 is only in the Chinese table, so it reads as empty while English is applied.
    EXPECT_TRUE(GetText(1110).isEmpty());
    ApplyLanguageChoice(kLanguageChinese);
    EXPECT_FALSE(GetText(1110).isEmpty());
    EXPECT_FALSE(GetText(2000).isEmpty());
    EXPECT_NE(GetText(2000), QStringLiteral("Network device search"));
}

TEST(Language, MissingNumbersGiveEmptyText)
{
    LanguageRestore restore;
    ApplyLanguageChoice(kLanguageEnglish);
    for (unsigned number : {0u, 15u, 300u, 500u, 65535u})
        EXPECT_TRUE(GetText(number).isEmpty()) << number;
}

TEST(Language, AnyFlagOtherThanOneSelectsChinese)
{
    LanguageRestore restore;
    for (int flag : {0, 2, -1, 1033}) {
        ApplyLanguageChoice(flag);
        EXPECT_EQ(LanguageManager::Instance().Language(), kLangIdChinese) << flag;
    }
    ApplyLanguageChoice(1);
    EXPECT_EQ(LanguageManager::Instance().Language(), kLangIdEnglish);
}

TEST(Language, TableParserKeepsBlanksAndReportsBadLines)
{
    QHash<unsigned, QString> table;
    // A result of 0 means every line parsed. The comment line is skipped, the blank after
    // "continue?" is kept, and the escaped tab and escaped backslash become a real tab and one
    // backslash.
    EXPECT_EQ(LanguageManager::ParseTable("# comment\n288\tcontinue? \n7\t\\tTab\\\\\n", table), 0);
    EXPECT_EQ(table.value(288), QStringLiteral("continue? "));
    EXPECT_EQ(table.value(7), QStringLiteral("\tTab\\"));
    // A nonzero result is the number of the bad line, counted from 1: here the first line has no
    // tab, so the result is 1.
    EXPECT_EQ(LanguageManager::ParseTable("12 no tab\n", table), 1);
    // The second line's number, 70000, is refused, so the result is 2.
    EXPECT_EQ(LanguageManager::ParseTable("1\tok\n70000\ttoo big\n", table), 2);
}

TEST(Language, StartLanguageFollowsTheDesktopLocale)
{
    const std::pair<const char*, int> cases[] = {
        {"zh_CN", kLanguageChinese},       {"zh_TW", kLanguageChinese}, {"zh", kLanguageChinese},
        {"zh-HK.UTF-8", kLanguageChinese}, {"ZH_cn", kLanguageChinese}, {"en_US", kLanguageEnglish},
        {"de_DE", kLanguageEnglish},       {"C", kLanguageEnglish},     {"", kLanguageEnglish},
        {"zu_ZA", kLanguageEnglish},
    };
    // Each zh locale here gives Chinese, whatever its case, region or encoding; the others,
    // including C and the empty name, give English.
    for (const auto& [locale, flag] : cases)
        EXPECT_EQ(LanguageFlagForLocale(QString::fromLatin1(locale)), flag) << locale;
}

TEST(Language, ChosenStartLanguageWinsOverTheDesktop)
{
    const int desktop = LanguageFlagForLocale(QLocale::system().name());
    // Expects that no start language has been stored yet in this run, so the desktop locale
    // decides.
    EXPECT_EQ(GetStartLanguageFlag(), desktop);
    for (int flag : {kLanguageChinese, kLanguageEnglish}) {
        SetStartLanguage(flag);
        EXPECT_EQ(GetStartLanguageFlag(), flag);
    }
    SetStartLanguage(-1); // back to the desktop's
    EXPECT_EQ(GetStartLanguageFlag(), desktop);
    SetStartLanguage(7); // no such language: the desktop's
    EXPECT_EQ(GetStartLanguageFlag(), desktop);
}

// Qt's own buttons follow the choice: Chinese loads Qt's translation,
// English takes it away again.
TEST(Language, QtsOwnTextsFollowTheChoice)
{
    ASSERT_NE(QCoreApplication::instance(), nullptr);
    ApplyLanguageChoice(kLanguageChinese);
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("取消"));
    ApplyLanguageChoice(kLanguageEnglish);
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
}
