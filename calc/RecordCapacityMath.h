#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// Arithmetic of the record capacity calculator, free of widgets. Every value
// is 64 bits wide: a thousand channels at the highest bit rate give daily
// amounts and capacities far beyond 32 bits.
namespace RecordCapacityMath {

inline constexpr int kMaxChannels = 1000;
inline constexpr int kMaxDailyHours = 24;
inline constexpr std::int64_t kMaxTotalTb = 99999;
inline constexpr std::int64_t kDiskSizeLimitTb = 100000; // this size and above is no disk
inline constexpr std::int64_t kMaxRecordDays = 365;
inline constexpr std::int64_t kDaysPerMonth = 30;
inline constexpr std::int64_t kDaysPerWeek = 7;
inline constexpr double kRaid5Share = 0.7; // usable share of the raw capacity

// The value of a text made only of the digits 0 to 9 (the empty text is 0);
// nothing when any other character occurs. Values too long to hold saturate
// at kDigitsCap, which every limit of the calculator lies far below.
inline constexpr std::int64_t kDigitsCap = 1'000'000'000'000'000;
std::optional<std::int64_t> DigitsValue(const QString& text);

// x / 1000, rounded up.
std::int64_t RoundUpThousand(std::int64_t x);
// numerator / denominator rounded up; 0 for a denominator of 0 or less.
std::int64_t CeilDiv(std::int64_t numerator, std::int64_t denominator);

// MB recorded per day: ((kbit/s / 8) × 3600 / 1000) × hours, each division an
// integer division in this order.
std::int64_t DailyAmountMb(std::int64_t totalKbps, std::int64_t hours);

// Whole TB for a GB figure (rounded up).
std::int64_t TbForGb(std::int64_t gb);
// Disks of the given size for a total; 0 when the size is 0 or no disk size.
std::int64_t DisksNeeded(std::int64_t totalTb, std::int64_t diskTb);

enum class Mode { KnownRecordTime = 0, KnownDiskCapacity = 1 };

struct Query {
    Mode mode = Mode::KnownDiskCapacity;
    std::int64_t totalKbps = 0; // sum of the channels' bit rates
    std::int64_t hours = 0;     // daily recording hours
    std::int64_t capacityGb = 0;
    std::int64_t days = 0; // wanted recording days (known record time)
    bool raid5 = false;
};

enum class Status {
    Ok,
    NoChannels,    // the bit rates sum to 0
    WrongHours,    // 0 or more than 24 hours
    NothingPerDay, // the channels record less than 1 MB a day
    NoDays,        // no recording days given
};

struct Result {
    Status status = Status::Ok;
    // Known disk capacity: the recording time.
    std::int64_t months = 0;
    std::int64_t weeks = 0;
    std::int64_t days = 0;
    // Known record time: the capacity needed.
    std::int64_t tb = 0;
    std::int64_t gb = 0;
};

Result Calculate(const Query& query);

// The recording time for a number of days: weeks and months are whole ones.
std::int64_t WeeksForDays(std::int64_t days);
std::int64_t MonthsForDays(std::int64_t days);

} // namespace RecordCapacityMath
