/*
 * Works out how a device's NTP interval is shown and sent. A device whose settings hold a positive
 * seconds value is handled in minutes, and any other device in hours. The shown value is capped at
 * 1440 minutes or 24 hours, and a typed value is range-checked before it becomes the hours and
 * seconds fields.
 */
#include "params/NtpRules.h"

#include <algorithm>

namespace NtpRules {

namespace {

constexpr int kSecondsPerMinute = 60;
constexpr int kMinutesPerHour = 60;

// Characters of the invalid set, the two full-width ones last.
const QString& InvalidServerCharacters()
{
    static const QString characters = QStringLiteral("@~!#$%^()=[]{},\";'<>?*`+&") + QChar(0x3002) + QChar(0xFF1B);
    return characters;
}

// Whole-number division rounded up, for a value of 0 or more and a positive divisor. CeilDiv(61,
// 60) is (61 + 59) / 60 = 2, and CeilDiv(60, 60) is 1.
int CeilDiv(long long value, int divisor)
{
    return static_cast<int>((value + divisor - 1) / divisor);
}

} // namespace

bool CountsMinutes(const NtpSettings& ntp)
{
    return ntp.intervalSeconds > 0;
}

int ShownInterval(const NtpSettings& ntp)
{
    if (CountsMinutes(ntp))
        return std::min(CeilDiv(ntp.intervalSeconds, kSecondsPerMinute), kMaxMinutes);
    return std::min(ntp.intervalHours, kMaxHours);
}

bool HasInvalidServerCharacter(const QString& server)
{
    const QString& invalid = InvalidServerCharacters();
    return std::any_of(server.begin(), server.end(), [&invalid](QChar c) { return invalid.contains(c); });
}

bool IsPortAllowed(long long port)
{
    return port >= kMinPort && port <= kMaxPort;
}

bool ConvertInterval(long long typed, bool countsMinutes, Interval& out)
{
    if (countsMinutes) {
        if (typed < 1 || typed > kMaxMinutes)
            return false;
        out.seconds = static_cast<int>(typed) * kSecondsPerMinute;
        // The hours field is filled too, rounded up. 90 minutes give 5400 seconds and 2 hours;
        // 1440 minutes give 86400 seconds and 24 hours.
        out.hours = CeilDiv(typed, kMinutesPerHour);
        return true;
    }
    if (typed < 1 || typed > kMaxHours)
        return false;
    out.hours = static_cast<int>(typed);
    out.seconds = 0;
    return true;
}

} // namespace NtpRules
