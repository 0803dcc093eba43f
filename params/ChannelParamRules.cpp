/*
 * Widget-free rules of the channel page. A date-format list index maps to a mode and separator
 * pair: for indexes 0 to 8, index/3 picks the separator and index%3 the field order, and 9 and 10
 * are the two month-name formats. Frame-rate lists are adjusted to PAL or NTSC, and device size
 * codes are filtered into resolution list items. A day's four recording periods are checked for
 * order and overlap.
 */
#include "params/ChannelParamRules.h"

#include "common/LanguageManager.h"
#include "devices/DeviceAccess.h"
#include "params/ResolutionNames.h"

#include <algorithm>

namespace ChannelParamRules {

namespace {

constexpr int kModeYearMonthDay = 0;
constexpr int kModeMonthDayYear = 1;
constexpr int kModeDayMonthYear = 2;
constexpr int kModeMonthNameFirst = 3;
constexpr int kModeDayFirstMonthName = 4;
constexpr char kSeparators[] = {'/', '-', '.'};

constexpr const char* kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

constexpr int kSkippedResolutionIndex = 5; // a second name for index 3's size

constexpr unsigned kTextSaveRecord = 200;
constexpr unsigned kTextCopyTo = 1037;
constexpr unsigned kTextTimePeriod = 40081;

QString TwoDigits(int value)
{
    // Zero-pads to two digits; for example, 3 becomes "03".
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

QString DateFormatText(int index, const QDate& date)
{
    if (index < 0 || index >= kDateFormatCount)
        return {};
    const QString year = QString::number(date.year());
    const QString month = TwoDigits(date.month());
    const QString day = TwoDigits(date.day());
    // The 1-based month indexes the 0-based name table.
    const QString monthName = QString::fromLatin1(kMonthNames[date.month() - 1]);
    if (index == 9)
        return monthName + u' ' + day + u' ' + year;
    if (index == 10)
        return day + u' ' + monthName + u' ' + year;
    // For example, index 4 takes separator '-' (4/3 = 1) and order month-day-year (4%3 = 1),
    // giving "03-05-2024".
    const QChar separator = QLatin1Char(kSeparators[index / 3]);
    switch (index % 3) {
    case kModeYearMonthDay:
        return year + separator + month + separator + day;
    case kModeMonthDayYear:
        return month + separator + day + separator + year;
    default:
        return day + separator + month + separator + year;
    }
}

DateFormat DateFormatAt(int index, DateFormat current)
{
    if (index < 0 || index >= kDateFormatCount)
        return current;
    // The month-name formats store no separator of their own, so the current one is kept.
    if (index == 9)
        return {kModeMonthNameFirst, current.separator};
    if (index == 10)
        return {kModeDayFirstMonthName, current.separator};
    // For example, index 7 gives mode 1 with separator '.'.
    return {index % 3, kSeparators[index / 3]};
}

int DateFormatIndex(DateFormat format, int current)
{
    if (format.mode == kModeMonthNameFirst)
        return 9;
    if (format.mode == kModeDayFirstMonthName)
        return 10;
    // Modes outside 0 to 4 have no list entry, so the list stays where it was.
    if (format.mode < kModeYearMonthDay || format.mode > kModeDayMonthYear)
        return current;
    // A separator missing from the table also keeps the current index; mode 2 with '.' gives 2*3 +
    // 2 = 8.
    for (int s = 0; s < static_cast<int>(std::size(kSeparators)); ++s) {
        if (kSeparators[s] == format.separator)
            return s * 3 + format.mode;
    }
    return current;
}

QList<int> InitialFrameRates()
{
    return {1, 5, 10, 15, 20, 25, 30, 50, 60};
}

QList<int> FrameRatesFor(QList<int> rates, bool ntsc)
{
    // Appends only when absent, so existing order is kept and no rate appears twice.
    const auto ensure = [&rates](int rate) {
        if (!rates.contains(rate))
            rates.append(rate);
    };
    // From the initial list, NTSC yields 1, 5, 10, 15, 20, 25, 30, 60 and PAL yields 1, 5, 10, 15,
    // 20, 25, 50.
    if (ntsc) {
        ensure(30);
        ensure(60);
        rates.removeAll(50);
    } else {
        rates.removeAll(30);
        rates.removeAll(60);
        ensure(50);
    }
    return rates;
}

bool IsFrameRateAllowed(long long rate)
{
    // Both bounds are inclusive; the long long parameter lets values beyond int range compare
    // without narrowing.
    return rate >= kMinFrameRate && rate <= kMaxFrameRate;
}

bool IsIFrameIntervalAllowed(long long interval)
{
    return interval >= kMinIFrameInterval && interval <= kMaxIFrameInterval;
}

bool IsBitRateAllowed(long long bitRate)
{
    return bitRate >= kMinBitRate && bitRate <= kMaxBitRate;
}

std::vector<ResolutionItem> ResolutionItems(const std::vector<int>& codes)
{
    std::vector<ResolutionItem> items;
    // Codes after the 19th are ignored even when valid.
    const size_t considered = std::min(codes.size(), static_cast<size_t>(kMaxSizeCodes));
    for (size_t i = 0; i < considered; ++i) {
        const int code = codes[i];
        if (code > kLargestSizeCode)
            continue;
        const int index = DeviceAccess::ResolutionCodeToIndex(code);
        // Codes mapping to index 5 or to no known name are dropped; the rest keep the device's
        // order.
        if (index == kSkippedResolutionIndex || index < 0 || index >= ResolutionNames::kCount)
            continue;
        items.push_back({index, code});
    }
    return items;
}

PeriodCheck CheckPeriods(const std::array<Period, 4>& periods)
{
    for (const Period& p : periods) {
        // A zero-length enabled period fails too, and this check runs before any overlap test.
        if (p.enabled && p.start >= p.end)
            return PeriodCheck::StartNotBeforeEnd;
    }
    for (size_t i = 0; i < periods.size(); ++i) {
        for (size_t j = i + 1; j < periods.size(); ++j) {
            const Period& a = periods[i];
            const Period& b = periods[j];
            // Each pair is tested once as half-open ranges, so 60–120 and 120–180 pass while
            // 60–121 and 120–180 overlap.
            if (a.enabled && b.enabled && a.end > b.start && a.start < b.end)
                return PeriodCheck::Overlap;
        }
    }
    return PeriodCheck::Ok;
}

int ClampHour(int hour)
{
    return std::clamp(hour, 0, 23);
}

int ClampMinute(int minute)
{
    return std::clamp(minute, 0, 59);
}

unsigned DayNameText(int day)
{
    static constexpr unsigned kDayNames[kScheduleDays] = {2028, 2022, 2023, 2024, 2025, 2026, 2027};
    // Days outside 0 to 6 are clamped, so -1 reads as Sunday and 9 as Saturday.
    return kDayNames[std::clamp(day, 0, kScheduleDays - 1)];
}

QString CopyDayLogText(int targetDay)
{
    // Only the first two texts are split by a comma; the day and period texts are joined directly.
    return GetText(kTextSaveRecord) + u',' + GetText(kTextCopyTo) + GetText(DayNameText(targetDay)) +
           GetText(kTextTimePeriod);
}

} // namespace ChannelParamRules
