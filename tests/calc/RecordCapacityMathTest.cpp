/*
 * Pins the recording-capacity arithmetic with table-driven cases. It covers the daily amount in MB
 * for a total bit rate and hours a day, how long a capacity lasts in days, weeks and months, and
 * what capacity in TB and GB a record time needs. It also covers the refusal statuses and the
 * rounding, disk-count and digit-parsing helpers. Each row is one Query or call with its expected
 * output, and failure messages name the row. Many rows sit just below or just past 32-bit limits,
 * so narrower arithmetic would change the result, and the RAID5 rows match 70 % of the raw
 * capacity being usable.
 */
#include "calc/RecordCapacityMath.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

using namespace RecordCapacityMath;

namespace {

// expectedMb follows (kbps / 8) × 3600 / 1000, truncated at each step, then × hours: 64 kbit/s
// gives 8 × 3600 = 28800, so 28 MB an hour.
struct DailyCase {
    std::int64_t kbps;
    std::int64_t hours;
    std::int64_t expectedMb;
};

// The rows fit days = capacity in MB / daily MB, weeks = days / 7 and months = days / 30: 1000000
// / 22104 = 45 days, 6 weeks, 1 month.
struct TimeCase {
    const char* name;
    std::int64_t kbps;
    std::int64_t hours;
    std::int64_t gb;
    bool raid5;
    std::int64_t months, weeks, days;
};

// tb is gb rounded up to whole thousands, so 664 GB gives 1 TB.
struct CapacityCase {
    const char* name;
    std::int64_t kbps;
    std::int64_t hours;
    std::int64_t days;
    bool raid5;
    std::int64_t tb, gb;
};

constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kUInt32Max = std::numeric_limits<std::uint32_t>::max();

} // namespace

TEST(RecordCapacityMath, DailyAmountDividesInOrderWithWideIntegers)
{
    // 9544368 / 8 × 3600 = 4294965600 stays under 2^32, while 9544376 / 8 × 3600 = 4294969200
    // passes it, and 4294969 × 24 = 103079256.
    const DailyCase cases[] = {
        {2048, 24, 22104},           // (256 × 3600 / 1000 = 921) × 24
        {64, 1, 28},                 // the smallest channel for one hour
        {7, 24, 0},                  // less than one byte a second
        {9544368, 1, 4294965},       // (kbit/s / 8) × 3600 just below 2^32
        {9544376, 24, 103079256},    // ... and just past it
        {16384000, 24, 176947200},   // 1000 channels of 16 Mbit/s
        {200000000, 24, 2160000000}, // 1000 channels at the highest bit rate
    };
    for (const DailyCase& c : cases)
        EXPECT_EQ(DailyAmountMb(c.kbps, c.hours), c.expectedMb) << c.kbps << " kbit/s, " << c.hours << " h";
    EXPECT_GT((std::int64_t{9544376} / 8) * 3600, kUInt32Max); // the product the old 32-bit sum lost
    // 25000000 × 3600 / 1000 × 24 = 2160000000 exceeds 2147483647, so the return type must hold
    // more than a signed 32-bit value.
    EXPECT_GT(DailyAmountMb(200000000, 24), kInt32Max);
}

TEST(RecordCapacityMath, KnownDiskCapacityGivesTheRecordTime)
{
    // For the RAID5 rows, 0.7 × 99999000000 MB / 28 MB a day = 2499975000 days.
    const TimeCase cases[] = {
        {"2 Mbit/s, 1000 GB", 2048, 24, 1000, false, 1, 6, 45},
        {"2 Mbit/s, 1000 GB, RAID5", 2048, 24, 1000, true, 1, 4, 31},
        {"no capacity", 2048, 24, 0, false, 0, 0, 0},
        {"last sum counted in MB", 2224440, 1, 100000, false, 3, 14, 99},
        {"first sum counted in GB", 2224448, 1, 100000, false, 3, 14, 99},
        {"1000 × 16 Mbit/s, 99999 TB", 16384000, 24, 99999000, false, 18, 80, 565},
        {"1000 × 16 Mbit/s, 99999 TB, RAID5", 16384000, 24, 99999000, true, 13, 56, 395},
        {"highest bit rates, 99999 TB", 200000000, 24, 99999000, false, 1, 6, 46},
        // 99999 TB counted in MB is far past 32 bits, and so is the day count.
        {"one small channel, 99999 TB", 64, 1, 99999000, false, 119046428, 510198979, 3571392857},
        {"one small channel, 99999 TB, RAID5", 64, 1, 99999000, true, 83332500, 357139285, 2499975000},
    };
    for (const TimeCase& c : cases) {
        Query query;
        query.mode = Mode::KnownDiskCapacity;
        query.totalKbps = c.kbps;
        query.hours = c.hours;
        query.capacityGb = c.gb;
        query.raid5 = c.raid5;
        const Result result = Calculate(query);
        EXPECT_EQ(result.status, Status::Ok) << c.name;
        EXPECT_EQ(result.months, c.months) << c.name;
        EXPECT_EQ(result.weeks, c.weeks) << c.name;
        EXPECT_EQ(result.days, c.days) << c.name;
    }
}

TEST(RecordCapacityMath, KnownRecordTimeGivesTheCapacity)
{
    // 30 days at 22104 MB is 663120 MB, rounded up to 664 GB; RAID5 needs 663120 / 0.7 = 947314
    // MB, so 948 GB. The MB row takes 1000998 MB a day × 365 = 365364270 MB, rounded up to 365365
    // GB; the GB row first rounds 1001001 MB a day up to 1002 GB, × 365 = 365730 GB.
    const CapacityCase cases[] = {
        {"2 Mbit/s, 30 days", 2048, 24, 30, false, 1, 664},
        {"2 Mbit/s, 30 days, RAID5", 2048, 24, 30, true, 1, 948},
        {"2 Mbit/s, 1 day, RAID5", 2048, 24, 1, true, 1, 32},
        {"one small channel, one hour", 64, 1, 1, false, 1, 1},
        {"one small channel, one hour, RAID5", 64, 1, 1, true, 1, 1},
        {"last sum counted in MB", 2224440, 1, 365, false, 366, 365365},
        {"first sum counted in GB", 2224448, 1, 365, false, 366, 365730},
        {"last sum counted in MB, RAID5", 2224440, 1, 365, true, 522, 521949},
        {"first sum counted in GB, RAID5", 2224448, 1, 365, true, 523, 522472},
        {"just past 32 bits", 9544376, 24, 365, false, 37625, 37624200},
        {"just past 32 bits, RAID5", 9544376, 24, 365, true, 53749, 53748858},
        {"1000 × 16 Mbit/s, a year", 16384000, 24, 365, false, 64587, 64586020},
        {"1000 × 16 Mbit/s, a year, RAID5", 16384000, 24, 365, true, 92266, 92265743},
        {"highest bit rates, a year, RAID5", 200000000, 24, 365, true, 1126287, 1126286236},
    };
    for (const CapacityCase& c : cases) {
        Query query;
        query.mode = Mode::KnownRecordTime;
        query.totalKbps = c.kbps;
        query.hours = c.hours;
        query.days = c.days;
        query.raid5 = c.raid5;
        const Result result = Calculate(query);
        EXPECT_EQ(result.status, Status::Ok) << c.name;
        EXPECT_EQ(result.tb, c.tb) << c.name;
        EXPECT_EQ(result.gb, c.gb) << c.name;
    }
}

TEST(RecordCapacityMath, RefusesWhatCannotBeCalculated)
{
    struct Case {
        const char* name;
        Mode mode;
        std::int64_t kbps, hours, days;
        Status expected;
    };
    // NoChannels wins over WrongHours, hours must be 1 to 24, and KnownDiskCapacity rows pass with
    // days 0, so NoDays belongs to KnownRecordTime; 7 kbit/s gives 0 MB a day.
    const Case cases[] = {
        {"no channels", Mode::KnownDiskCapacity, 0, 24, 0, Status::NoChannels},
        {"no channels before wrong hours", Mode::KnownRecordTime, 0, 0, 10, Status::NoChannels},
        {"no hours", Mode::KnownDiskCapacity, 2048, 0, 0, Status::WrongHours},
        {"25 hours", Mode::KnownRecordTime, 2048, 25, 10, Status::WrongHours},
        {"no days", Mode::KnownRecordTime, 2048, 24, 0, Status::NoDays},
        // Too little to record a megabyte a day: never divided by.
        {"nothing per day", Mode::KnownDiskCapacity, 7, 24, 0, Status::NothingPerDay},
        {"24 hours", Mode::KnownDiskCapacity, 2048, 24, 0, Status::Ok},
    };
    for (const Case& c : cases) {
        Query query;
        query.mode = c.mode;
        query.totalKbps = c.kbps;
        query.hours = c.hours;
        query.days = c.days;
        query.capacityGb = 1000;
        EXPECT_EQ(Calculate(query).status, c.expected) << c.name;
    }
}

TEST(RecordCapacityMath, RoundingAndDisks)
{
    EXPECT_EQ(RoundUpThousand(0), 0);
    EXPECT_EQ(RoundUpThousand(1), 1);
    EXPECT_EQ(RoundUpThousand(1000), 1);
    EXPECT_EQ(RoundUpThousand(1001), 2);
    EXPECT_EQ(RoundUpThousand(99999000000), 99999000);
    EXPECT_EQ(TbForGb(4500), 5);
    // DisksNeeded rounds up, 10 over 4 giving 3, and returns 0 for a disk size of 0 and of 100000
    // while 99999 still gives 1.
    EXPECT_EQ(DisksNeeded(10, 4), 3);
    EXPECT_EQ(DisksNeeded(8, 4), 2);
    EXPECT_EQ(DisksNeeded(10, 0), 0);
    EXPECT_EQ(DisksNeeded(10, 99999), 1);
    EXPECT_EQ(DisksNeeded(10, 100000), 0);
    // Division by zero yields 0 rather than failing.
    EXPECT_EQ(CeilDiv(7, 0), 0);
    EXPECT_EQ(WeeksForDays(365), 52);
    EXPECT_EQ(MonthsForDays(365), 12);
}

TEST(RecordCapacityMath, DigitsOnlyAndSaturating)
{
    // EXPECT_FALSE checks for 0: empty text and any character other than an ASCII digit, such as a
    // sign, point, space, exponent or full-width digit, all give 0.
    EXPECT_EQ(DigitsValue(QString()), 0);
    EXPECT_EQ(DigitsValue(QStringLiteral("007")), 7);
    EXPECT_EQ(DigitsValue(QStringLiteral("99999")), 99999);
    // Values past 32 bits are kept; a number too long saturates at kDigitsCap instead of wrapping.
    EXPECT_EQ(DigitsValue(QStringLiteral("4294967296")), 4294967296);
    EXPECT_EQ(DigitsValue(QStringLiteral("123456789012345678901234567890")), kDigitsCap);
    EXPECT_FALSE(DigitsValue(QStringLiteral("-1")));
    EXPECT_FALSE(DigitsValue(QStringLiteral("1.5")));
    EXPECT_FALSE(DigitsValue(QStringLiteral(" 1")));
    EXPECT_FALSE(DigitsValue(QStringLiteral("1e3")));
    EXPECT_FALSE(DigitsValue(QStringLiteral("１"))); // a full-width digit is no digit here
}
