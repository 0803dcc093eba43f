/*
 * Turns a query of summed channel bit rates, daily hours and either a disk capacity or a number of
 * days into a recording time or a needed capacity, all in 64-bit integers. Calculate checks the
 * query and derives the daily amount in MB. Above the threshold it moves that amount to GB, and
 * otherwise it moves the capacity to MB, so both always share one unit. It then hands off to
 * RecordTime for a known disk capacity, or to CapacityInMb or CapacityInGb for a known record
 * time; each applies the RAID 5 share when asked.
 */
#include "calc/RecordCapacityMath.h"

#include <algorithm>

namespace RecordCapacityMath {

namespace {

// Above this daily amount (in MB, divided by 1000) the sums are made in GB.
constexpr std::int64_t kLargeDailyThreshold = 1000;

// Cuts toward zero, so 1762.857 becomes 1762.
std::int64_t Truncate(double value)
{
    return static_cast<std::int64_t>(value);
}

// capacity and daily must be in the same unit, as Calculate arranges, and daily must not be 0.
// With RAID 5 only 70 percent of the capacity counts: 1000 GB as 1,000,000 MB gives 700,000, and
// at 50,000 MB a day that is 14 days, 2 weeks and 0 months.
Result RecordTime(std::int64_t capacity, std::int64_t daily, bool raid5)
{
    Result result;
    if (raid5)
        capacity = Truncate(static_cast<double>(capacity) * kRaid5Share);
    // Whole days only; the remainder is dropped.
    result.days = capacity / daily;
    result.weeks = WeeksForDays(result.days);
    result.months = MonthsForDays(result.days);
    return result;
}

// Both inputs are in MB. The result is GB rounded up, then TB rounded up from that GB figure.
Result CapacityInMb(std::int64_t days, std::int64_t daily, bool raid5)
{
    std::int64_t total = days * daily;
    if (raid5) {
        // The raw size is the usable size divided by 0.7. The truncated quotient gets one more MB
        // unless the total is a multiple of 1000: 1234 MB gives 1762.857, then 1762, then 1763.
        const std::int64_t raw = Truncate(static_cast<double>(total) / kRaid5Share);
        total = total % 1000 == 0 ? raw : raw + 1;
    }
    Result result;
    // 1763 MB gives 2 GB, and 2 GB gives 1 TB, so any non-zero amount needs at least 1 TB.
    result.gb = RoundUpThousand(total);
    result.tb = RoundUpThousand(result.gb);
    return result;
}

// Here daily is already whole GB, rounded up by Calculate, so days times daily is the GB figure.
Result CapacityInGb(std::int64_t days, std::int64_t daily, bool raid5)
{
    Result result;
    result.gb = days * daily;
    if (raid5)
        result.gb = Truncate(static_cast<double>(result.gb) / kRaid5Share) + 1;
    result.tb = RoundUpThousand(result.gb);
    return result;
}

} // namespace

// Digits keep accumulating until kDigitsCap is reached. The rest of the text is still scanned, so
// a non-digit after a long run of digits still yields nothing: "12a" gives nothing and "" gives 0.
std::optional<std::int64_t> DigitsValue(const QString& text)
{
    std::int64_t value = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        if (value < kDigitsCap)
            value = std::min(kDigitsCap, value * 10 + (c.unicode() - u'0'));
    }
    return value;
}

// Rounds up only when a remainder is left: 1001 gives 2, 1000 gives 1 and 0 gives 0.
std::int64_t RoundUpThousand(std::int64_t x)
{
    return x % 1000 == 0 ? x / 1000 : x / 1000 + 1;
}

// Adds one when the division leaves a remainder: 7 over 2 gives 4.
std::int64_t CeilDiv(std::int64_t numerator, std::int64_t denominator)
{
    if (denominator <= 0)
        return 0;
    return numerator / denominator + (numerator % denominator != 0 ? 1 : 0);
}

// The order matters. 4000 kbit/s for 24 hours is 4000/8 = 500, times 3600 = 1,800,000, divided by
// 1000 = 1800 MB an hour, times 24 = 43,200 MB. Dividing by 8 first means rates under 8 kbit/s
// give 0.
std::int64_t DailyAmountMb(std::int64_t totalKbps, std::int64_t hours)
{
    return ((totalKbps / 8) * 3600 / 1000) * hours;
}

std::int64_t TbForGb(std::int64_t gb)
{
    return RoundUpThousand(gb);
}

// A size of 0, or of kDiskSizeLimitTb and above, gives 0 disks. 10 TB on 4 TB disks gives 3.
std::int64_t DisksNeeded(std::int64_t totalTb, std::int64_t diskTb)
{
    if (diskTb <= 0 || diskTb >= kDiskSizeLimitTb)
        return 0;
    return CeilDiv(totalTb, diskTb);
}

// Remainders are dropped: 45 days give 6 weeks and, through MonthsForDays, 1 month of 30 days.
std::int64_t WeeksForDays(std::int64_t days)
{
    return days / kDaysPerWeek;
}

std::int64_t MonthsForDays(std::int64_t days)
{
    return days / kDaysPerMonth;
}

// The checks run in this order. The first one that fails returns an otherwise zero Result carrying
// only its status.
Result Calculate(const Query& query)
{
    Result refused;
    if (query.totalKbps <= 0) {
        refused.status = Status::NoChannels;
        return refused;
    }
    if (query.hours <= 0 || query.hours > kMaxDailyHours) {
        refused.status = Status::WrongHours;
        return refused;
    }
    std::int64_t daily = DailyAmountMb(query.totalKbps, query.hours);
    std::int64_t capacity = query.capacityGb;
    // daily/1000 truncates, so large means at least 1,001,000 MB a day. The GB figure then always
    // gets one more: 1,500,000 MB becomes 1501 GB, and the capacity stays in GB. Otherwise the
    // capacity turns into MB.
    const bool large = daily / 1000 > kLargeDailyThreshold;
    if (large)
        daily = daily / 1000 + 1;
    else
        capacity *= 1000;

    if (query.mode == Mode::KnownDiskCapacity) {
        // In MB this can be 0, for instance at 7 kbit/s, since 7/8 is 0. RecordTime divides by
        // daily, so it must not be 0 here.
        if (daily == 0) {
            refused.status = Status::NothingPerDay;
            return refused;
        }
        return RecordTime(capacity, daily, query.raid5);
    }
    // Days are only needed for a known record time, so a capacity query never gets this status.
    if (query.days <= 0) {
        refused.status = Status::NoDays;
        return refused;
    }
    return large ? CapacityInGb(query.days, daily, query.raid5) : CapacityInMb(query.days, daily, query.raid5);
}

} // namespace RecordCapacityMath
