/*
 * Checks the page-free NTP rules: what interval a device block shows, how a typed interval becomes
 * the device's hours and seconds, and the limits on port and server text. A block counts minutes
 * when its seconds field is non-zero. It shows those seconds as minutes rounded up and capped at
 * 1440, and otherwise shows hours capped at 24.
 */
#include "params/NtpRules.h"

#include <gtest/gtest.h>

using namespace NtpRules;

namespace {

// Sets only the two interval fields; the others keep their defaults.
NtpSettings Block(int hours, int seconds)
{
    NtpSettings block;
    block.intervalHours = hours;
    block.intervalSeconds = seconds;
    return block;
}

} // namespace

TEST(NtpRules, ShownIntervalFromTheDevice)
{
    struct Case {
        int hours;
        int seconds;
        bool minutes;
        int shown;
    };
    // Minutes are rounded up (3601 s → 61, 59 s → 1) and capped (100000 s → 1440); hours are
    // capped (48 → 24).
    const Case cases[] = {
        {48, 0, false, 24}, {6, 0, false, 6},     {0, 3601, true, 61},    {0, 100000, true, 1440},
        {1, 60, true, 1},   {2, 7200, true, 120}, {0, 86400, true, 1440}, {0, 59, true, 1},
    };
    for (const Case& c : cases) {
        const NtpSettings block = Block(c.hours, c.seconds);
        EXPECT_EQ(CountsMinutes(block), c.minutes) << c.hours << "/" << c.seconds;
        EXPECT_EQ(ShownInterval(block), c.shown) << c.hours << "/" << c.seconds;
    }
}

TEST(NtpRules, TypedIntervalConversionsAndBounds)
{
    struct Case {
        long long typed;
        bool minutes;
        bool ok;
        int hours;
        int seconds;
    };
    // Minutes accept 1..1440: hours is the rounded-up typed / 60 (90 → 2) and seconds is typed ×
    // 60 (90 → 5400). Hours accept 1..24, with seconds left 0.
    const Case cases[] = {
        {90, true, true, 2, 5400},     {0, true, false, 0, 0},    {1, true, true, 1, 60},   {60, true, true, 1, 3600},
        {1440, true, true, 24, 86400}, {1441, true, false, 0, 0}, {24, false, true, 24, 0}, {25, false, false, 0, 0},
        {1, false, true, 1, 0},        {0, false, false, 0, 0},   {-5, false, false, 0, 0},
    };
    for (const Case& c : cases) {
        Interval interval;
        EXPECT_EQ(ConvertInterval(c.typed, c.minutes, interval), c.ok) << c.typed << " " << c.minutes;
        if (c.ok) {
            EXPECT_EQ(interval.hours, c.hours) << c.typed;
            EXPECT_EQ(interval.seconds, c.seconds) << c.typed;
        }
    }
}

TEST(NtpRules, PortBounds)
{
    EXPECT_TRUE(IsPortAllowed(123));
    EXPECT_TRUE(IsPortAllowed(1));
    EXPECT_TRUE(IsPortAllowed(65535));
    EXPECT_FALSE(IsPortAllowed(0));
    EXPECT_FALSE(IsPortAllowed(65536));
}

TEST(NtpRules, ServerAddressCharacters)
{
    // An empty server passes this character check.
    const char* accepted[] = {"10.0.0.1", "pool.ntp.example", "time-a_1.example", ""};
    for (const char* server : accepted) {
        EXPECT_FALSE(HasInvalidServerCharacter(QString::fromUtf8(server))) << server;
    }
    // ASCII punctuation plus two code points outside ASCII, each placed inside an otherwise valid
    // name.
    const QString invalid = QStringLiteral("@~!#$%^()=[]{},\";'<>?*`+&") + QChar(0x3002) + QChar(0xFF1B);
    for (QChar c : invalid)
        EXPECT_TRUE(HasInvalidServerCharacter(QStringLiteral("ntp") + c + QStringLiteral("x")))
            << static_cast<int>(c.unicode());
    EXPECT_TRUE(HasInvalidServerCharacter(QStringLiteral("user@10.0.0.1")));
    EXPECT_TRUE(HasInvalidServerCharacter(QStringLiteral("10.0.0.1,10.0.0.2")));
    // Other Chinese text is not refused by its bytes.
    EXPECT_FALSE(HasInvalidServerCharacter(QStringLiteral("时间服务器")));
}
