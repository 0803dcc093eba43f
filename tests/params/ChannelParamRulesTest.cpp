/*
 * Checks the channel page's pure rules without any device. It covers the date-format text and the
 * mapping between a combo index and the stored mode and separator, the frame-rate list for each
 * video system, the encoding bounds, and the resolution list. It also covers the period checks of
 * a recording day and the copy-day log text. Each test compares fixed inputs against literal
 * tables, so a change to any rule's table or range has to be matched here.
 */
#include "common/LanguageManager.h"
#include "params/ChannelParamRules.h"
#include "params/ResolutionNames.h"

#include <gtest/gtest.h>

using namespace ChannelParamRules;

TEST(ChannelParamRules, DateFormatsOnAFixedDate)
{
    const QDate date(2024, 3, 5);
    // Indexes 0 to 8 are three field orders times the separators '/', '-' and '.', and 9 and 10
    // are the two month-name orders, so the table is in index order.
    const char* expected[kDateFormatCount] = {
        "2024/03/05", "03/05/2024", "05/03/2024", "2024-03-05",  "03-05-2024",  "05-03-2024",
        "2024.03.05", "03.05.2024", "05.03.2024", "Mar 05 2024", "05 Mar 2024",
    };
    for (int i = 0; i < kDateFormatCount; ++i)
        EXPECT_EQ(DateFormatText(i, date), QString::fromLatin1(expected[i])) << i;
    // Index 11 is one past the last format and yields an empty string rather than wrapping around.
    EXPECT_EQ(DateFormatText(11, date), QString());
    // The year is not padded to four digits, so a three-digit year prints as it is.
    EXPECT_EQ(DateFormatText(0, QDate(987, 12, 31)), QStringLiteral("987/12/31"));
}

TEST(ChannelParamRules, DateFormatIndexStoresModeAndSeparator)
{
    struct Case {
        int index;
        DateFormat before;
        int mode;
        char separator;
    };
    // For 0 to 8 the mode is index % 3 and the separator comes from index / 3, so 4 gives mode 1
    // with '-'. Indexes -1 and 11 return the previous format unchanged.
    const Case cases[] = {
        {0, {2, '.'}, 0, '/'},  {4, {0, '/'}, 1, '-'},  {8, {0, '/'}, 2, '.'},
        {9, {2, '.'}, 3, '.'}, // the month-name formats keep the previous separator
        {10, {0, '-'}, 4, '-'}, {-1, {1, '-'}, 1, '-'}, {11, {2, '/'}, 2, '/'},
    };
    for (const Case& c : cases) {
        const DateFormat format = DateFormatAt(c.index, c.before);
        EXPECT_EQ(format.mode, c.mode) << c.index;
        EXPECT_EQ(format.separator, c.separator) << c.index;
    }
}

TEST(ChannelParamRules, DeviceDateModeSelectsItsIndex)
{
    struct Case {
        DateFormat format;
        int current;
        int index;
    };
    // This is the reverse of the index mapping: mode 1 with '.' gives 2*3+1 = 7. Modes 3 and 4
    // ignore the separator, while an unknown separator or an out-of-range mode keeps the current
    // index.
    const Case cases[] = {
        {{1, '.'}, 0, 7},  {{0, '/'}, 5, 0}, {{2, '-'}, 0, 5}, {{3, 'x'}, 0, 9},
        {{4, '/'}, 0, 10}, {{1, '*'}, 6, 6}, {{5, '/'}, 2, 2}, {{-1, '/'}, 3, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DateFormatIndex(c.format, c.current), c.index) << c.format.mode << c.format.separator;
}

TEST(ChannelParamRules, FrameRatesFollowTheVideoSystem)
{
    const QList<int> ntsc = FrameRatesFor(InitialFrameRates(), true);
    // NTSC offers 30 and 60 after 25, and PAL replaces both with 50.
    EXPECT_EQ(ntsc, (QList<int>{1, 5, 10, 15, 20, 25, 30, 60}));
    const QList<int> pal = FrameRatesFor(ntsc, false);
    EXPECT_EQ(pal, (QList<int>{1, 5, 10, 15, 20, 25, 50}));
    // Back to NTSC: 30 and 60 come back at the end.
    EXPECT_EQ(FrameRatesFor(pal, true), (QList<int>{1, 5, 10, 15, 20, 25, 30, 60}));
    // Applying the same system twice changes nothing.
    EXPECT_EQ(FrameRatesFor(pal, false), pal);
}

TEST(ChannelParamRules, EncodingBounds)
{
    struct Case {
        long long value;
        bool frameRate;
        bool iFrame;
        bool bitRate;
    };
    // Bounds are inclusive on both ends: frame rate 0 to 60, I-frame interval 10 to 100, bit rate
    // 32 to 16384. Each row sits just inside or just outside one of them.
    const Case cases[] = {
        {-1, false, false, false}, {0, true, false, false},   {9, true, false, false},     {10, true, true, false},
        {31, true, true, false},   {32, true, true, true},    {60, true, true, true},      {61, false, true, true},
        {100, false, true, true},  {101, false, false, true}, {16384, false, false, true}, {16385, false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsFrameRateAllowed(c.value), c.frameRate) << c.value;
        EXPECT_EQ(IsIFrameIntervalAllowed(c.value), c.iFrame) << c.value;
        EXPECT_EQ(IsBitRateAllowed(c.value), c.bitRate) << c.value;
    }
}

TEST(ChannelParamRules, SizeCodesListed)
{
    // Items are (index, code) pairs in input order. Dropped codes leave no gap, and -3 and 100
    // both map to index 0 and are both kept.
    const std::vector<ResolutionItem> items = ResolutionItems({256, 1056, 5, 4, 12, 2000000, -3, 99, 100, 1040});
    std::vector<std::pair<int, int>> got;
    for (const ResolutionItem& item : items)
        got.emplace_back(item.index, item.code);
    // 1056 is index 19 and 5 is skipped; a code too large, 99 (index 99) and
    // 100 (index 0 by the table) follow the mapping.
    const std::vector<std::pair<int, int>> expected = {{14, 256}, {4, 4}, {12, 12}, {0, -3}, {0, 100}, {18, 1040}};
    EXPECT_EQ(got, expected);
    EXPECT_EQ(ResolutionNames::Name(14, false), QStringLiteral("QHD(960x540)"));
    // With the flag set, index 15 gives the 480-line name instead of the PAL one.
    EXPECT_EQ(ResolutionNames::Name(15, true), QStringLiteral("960H(960x480)"));
    EXPECT_EQ(ResolutionNames::Name(2, false), QStringLiteral("CIF(352x288)"));
    EXPECT_EQ(ResolutionNames::Name(19, false), QString());

    // At most the first 19 codes count.
    std::vector<int> many(25, 12);
    // Twenty-five copies of one valid code are cut to 19 items, so the cap counts entries, not
    // distinct codes.
    EXPECT_EQ(ResolutionItems(many).size(), 19u);
}

TEST(ChannelParamRules, PeriodChecks)
{
    // Periods are minutes since midnight, e.g. hm(8, 30) = 510.
    const auto hm = [](int h, int m) { return h * 60 + m; };
    struct Case {
        std::array<Period, 4> periods;
        PeriodCheck result;
    };
    // A period ending where the next starts is not an overlap, an equal start and end counts as
    // reversed, and disabled periods are ignored even when reversed. Overlap is checked between
    // any two slots, not only neighbours.
    const Case cases[] = {
        {{{{true, hm(8, 0), hm(12, 0)}, {true, hm(12, 0), hm(18, 0)}, {}, {}}}, PeriodCheck::Ok},
        {{{{true, hm(8, 0), hm(12, 30)}, {true, hm(12, 0), hm(18, 0)}, {}, {}}}, PeriodCheck::Overlap},
        {{{{true, hm(18, 0), hm(8, 0)}, {}, {}, {}}}, PeriodCheck::StartNotBeforeEnd},
        {{{{true, hm(9, 0), hm(9, 0)}, {}, {}, {}}}, PeriodCheck::StartNotBeforeEnd},
        {{{{false, hm(18, 0), hm(8, 0)}, {true, hm(1, 0), hm(2, 0)}, {}, {}}}, PeriodCheck::Ok},
        {{{{true, hm(1, 0), hm(23, 0)}, {false, hm(2, 0), hm(3, 0)}, {true, hm(23, 0), hm(23, 59)}, {}}},
         PeriodCheck::Ok},
        {{{{true, hm(10, 0), hm(11, 0)}, {}, {}, {true, hm(9, 0), hm(12, 0)}}}, PeriodCheck::Overlap},
        // A reversed period is reported before an overlap.
        {{{{true, hm(8, 0), hm(12, 0)}, {true, hm(9, 0), hm(10, 0)}, {true, hm(5, 0), hm(4, 0)}, {}}},
         PeriodCheck::StartNotBeforeEnd},
    };
    int n = 0;
    for (const Case& c : cases)
        EXPECT_EQ(CheckPeriods(c.periods), c.result) << "case " << n++;
    // Hours clamp into 0 to 23 and minutes to at most 59.
    EXPECT_EQ(ClampHour(25), 23);
    EXPECT_EQ(ClampHour(-1), 0);
    EXPECT_EQ(ClampMinute(60), 59);
}

TEST(ChannelParamRules, CopyDayLogLine)
{
    // The log text is built from the language tables, so the language is set first.
    ApplyLanguageChoice(kLanguageEnglish);
    // The parts are joined without spaces, and day 0 is Sunday and 5 is Friday.
    EXPECT_EQ(CopyDayLogText(5), QStringLiteral("Save,Copy toFriTime Period"));
    EXPECT_EQ(CopyDayLogText(0), QStringLiteral("Save,Copy toSunTime Period"));
    // DayNameText returns a text id, not the name itself.
    EXPECT_EQ(DayNameText(6), 2027u);
}
