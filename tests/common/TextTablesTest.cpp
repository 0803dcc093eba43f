/*
 * Checks the English and Chinese text tables that are bundled as Qt resources. Each table must
 * parse without a bad line, repeat no number, hold exactly the numbers the program uses, contain
 * no blank text, and keep the same printf-style conversions in both languages. Each table is read
 * and parsed once per run and kept in a function-local static. Some texts are compared character
 * for character because their leading and trailing blanks matter when they are joined to other
 * text.
 */
#include "common/LanguageManager.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>

#include <utility>

namespace {

// One table as parsed. badLine is ParseTable's result, and stays -1 when the resource could not be
// opened; entryLines counts the lines that are neither blank nor comments.
struct LoadedTable {
    QHash<unsigned, QString> texts;
    int badLine = -1;
    int entryLines = 0;
};

LoadedTable LoadResourceTable(const QString& path)
{
    LoadedTable loaded;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return loaded;
    const QByteArray data = file.readAll();
    // entryLines is counted separately so that a number repeated on two lines, which the hash
    // keeps only once, shows up as a mismatch between the two counts.
    loaded.badLine = LanguageManager::ParseTable(data, loaded.texts);
    for (const QByteArray& line : data.split('\n')) {
        // Lines that are empty after trimming, or that start with #, are not counted as entries.
        if (!line.trimmed().isEmpty() && !line.startsWith('#'))
            ++loaded.entryLines;
    }
    return loaded;
}

const LoadedTable& English()
{
    // Built on first use and shared by every test after that.
    static const LoadedTable table = LoadResourceTable(QStringLiteral(":/texts/texts_1033.tsv"));
    return table;
}

const LoadedTable& Chinese()
{
    static const LoadedTable table = LoadResourceTable(QStringLiteral(":/texts/texts_2052.tsv"));
    return table;
}

// The numbers the program uses, identical in both languages.
QSet<unsigned> NumbersInUse()
{
    // Each pair is an inclusive first and last number, so 101-299 alone gives 199 numbers. All the
    // pairs together give 581, which the size test asserts.
    const std::pair<unsigned, unsigned> ranges[] = {{101, 299},     {301, 301},     {1000, 1067},   {1111, 1111},
                                                    {2000, 2062},   {3000, 3036},   {4600, 4625},   {40030, 40103},
                                                    {41100, 41109}, {41200, 41225}, {41230, 41245}, {46001, 46006},
                                                    {47001, 47010}, {47100, 47103}, {48001, 48020}, {48100, 48119}};
    QSet<unsigned> numbers;
    for (const auto& [first, last] : ranges) {
        for (unsigned n = first; n <= last; ++n)
            numbers.insert(n);
    }
    return numbers;
}

QSet<unsigned> KeySet(const QHash<unsigned, QString>& table)
{
    // Builds a set from the hash keys, so two tables can be compared on their numbers alone.
    return QSet<unsigned>(table.keyBegin(), table.keyEnd());
}

// printf-style conversions in order, "%%" included, so a translation that
// drops, adds or reorders one is caught before it reaches a formatter.
QStringList Placeholders(const QString& text)
{
    static const QRegularExpression conversion(
        QStringLiteral(R"(%[-+ #0]*(\d+|\*)?(\.(\d+|\*))?(hh|h|ll|l|L|j|z|t)?[diouxXeEfFgGcspn%])"));
    QStringList found;
    for (const QRegularExpressionMatch& match : conversion.globalMatch(text))
        found << match.captured();
    return found;
}

} // namespace

TEST(TextTables, BothParseWithoutBadOrRepeatedLines)
{
    for (const LoadedTable* table : {&English(), &Chinese()}) {
        EXPECT_EQ(table->badLine, 0);
        EXPECT_EQ(table->entryLines, table->texts.size()) << "a number appears on more than one line";
    }
}

TEST(TextTables, HoldExactlyTheNumbersInUse)
{
    const QSet<unsigned> inUse = NumbersInUse();
    ASSERT_EQ(inUse.size(), 581);
    EXPECT_EQ(English().texts.size(), 581);
    EXPECT_EQ(Chinese().texts.size(), 582);
    EXPECT_EQ(KeySet(English().texts), inUse);
    // Chinese has the same numbers plus 1110, 582 in all.
    EXPECT_EQ(KeySet(Chinese().texts), inUse + QSet<unsigned>{1110});
    // 300 lies between the used ranges 101-299 and 301 and must be absent from both tables.
    EXPECT_FALSE(English().texts.contains(300));
    EXPECT_FALSE(Chinese().texts.contains(300));
}

TEST(TextTables, NoTextIsEmptyOrBlank)
{
    for (const LoadedTable* table : {&English(), &Chinese()}) {
        for (auto it = table->texts.cbegin(); it != table->texts.cend(); ++it)
            EXPECT_FALSE(it.value().trimmed().isEmpty()) << it.key();
    }
}

TEST(TextTables, PlaceholdersMatchBetweenLanguages)
{
    const auto& english = English().texts;
    const auto& chinese = Chinese().texts;
    // A number missing from the Chinese table reads as an empty text, which has no conversions, so
    // it mismatches any English text that has some.
    for (auto it = english.cbegin(); it != english.cend(); ++it)
        EXPECT_EQ(Placeholders(it.value()), Placeholders(chinese.value(it.key()))) << it.key();
}

TEST(TextTables, PlaceholderScannerFindsConversions)
{
    EXPECT_EQ(Placeholders(QStringLiteral("%s:%d%s 100%% %02hd %.3f")),
              (QStringList{"%s", "%d", "%s", "%%", "%02hd", "%.3f"}));
    // Text without a % gives an empty list.
    EXPECT_TRUE(Placeholders(QStringLiteral("Max days <365!")).isEmpty());
}

// Texts that are joined with other texts or values keep their blanks and
// line ends exactly; a trimmed or re-spaced copy would run words together.
TEST(TextTables, EnglishKeepsBlanksAndLineEnds)
{
    const std::pair<unsigned, const char*> cases[] = {
        {217, " range from 1000~45000!"},
        {288, "System will refresh after language changed, continue? "},
        {289, " range from 80~65535!"},
        {293, "The preinstall ip is occupied, please revise to "},
        {4600, "Version "},
        {4614, "No web browser could be started for "},
        {4615, "New address "},
        {1053, "Mainstream(Live) \n"},
        {40100, "Confirm to modify IP? Since version 2015/08/20 the administrator password is needed to change the IP. "
                "Check about 2 minutes later whether the change succeeded."},
    };
    for (const auto& [number, text] : cases)
        EXPECT_EQ(English().texts.value(number), QString::fromUtf8(text)) << number;
}

TEST(TextTables, ChineseKeepsTheBlanksThatJoinTexts)
{
    for (unsigned number : {217u, 289u, 293u, 1053u}) {
        const QString english = English().texts.value(number);
        const QString chinese = Chinese().texts.value(number);
        ASSERT_FALSE(chinese.isEmpty()) << number;
        // Only whitespace at the two ends has to match, because joined texts depend on it; the
        // words in between may differ.
        EXPECT_EQ(english.front().isSpace(), chinese.front().isSpace()) << number;
        EXPECT_EQ(english.back().isSpace(), chinese.back().isSpace()) << number;
    }
}
