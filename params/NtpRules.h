#pragma once

#include "devices/DeviceParams.h"

#include <QString>

// The rules of the common sub-page that need no widget: the interval a
// device's NTP block shows, the check of a typed server address, port and
// interval, and the conversion of the typed interval into what is sent.
//
// A device whose NTP settings carry seconds counts its interval in minutes
// (1 to 1440 shown and typed); otherwise in hours (1 to 24).
namespace NtpRules {

inline constexpr int kMaxServerLength = 31;
inline constexpr int kMinPort = 1;
inline constexpr int kMaxPort = 65535;
inline constexpr int kMaxHours = 24;
inline constexpr int kMaxMinutes = 1440;

bool CountsMinutes(const NtpSettings& ntp);
// The interval a device's settings show: their seconds as minutes rounded up
// (at most 1440) when it counts minutes, else their hours (at most 24).
int ShownInterval(const NtpSettings& ntp);

// True when the text holds a character that no server address has: @ ~ ! #
// $ % ^ ( ) = [ ] { } , " ; ' < > ? * ` + & or the full-width full stop or
// semicolon.
bool HasInvalidServerCharacter(const QString& server);
bool IsPortAllowed(long long port);

struct Interval {
    int hours = 0;   // m_iNTPInterval
    int seconds = 0; // 0 for devices of hours
};

// The typed interval as it is sent; false when it is outside 1 to 1440
// minutes or 1 to 24 hours.
bool ConvertInterval(long long typed, bool countsMinutes, Interval& out);

} // namespace NtpRules
