#pragma once

#include <QDate>
#include <QList>
#include <QString>

#include <array>
#include <vector>

// The rules of the channel sub-page that need no widget: the OSD date
// formats, the frame rates a video system offers, which resolution codes are
// listed, the bounds of the encoding values and the checks of a day's
// recording periods.
namespace ChannelParamRules {

// ---- OSD date formats ------------------------------------------------------

inline constexpr int kDateFormatCount = 11;

struct DateFormat {
    int mode = 0;         // the OSD's m_iDateMode
    char separator = '/'; // the OSD's m_cSeparate
};

// The date as the format at a list index shows it ("2024/03/05", "Mar 05
// 2024", ...); empty for an index outside 0 to 10.
QString DateFormatText(int index, const QDate& date);
// The mode and separator that the format at an index stores. The two formats
// with a month name (indexes 9 and 10) keep the current separator; an index
// outside the list changes nothing.
DateFormat DateFormatAt(int index, DateFormat current);
// The list index of a device's mode and separator; `current` for any other
// combination.
int DateFormatIndex(DateFormat format, int current);

// ---- Frame rates -------------------------------------------------------------

inline constexpr int kMinFrameRate = 0;
inline constexpr int kMaxFrameRate = 60;

// The frame rates the list starts with: 1, 5, 10, 15, 20, 25, 30, 50, 60.
QList<int> InitialFrameRates();
// The list adjusted to a video system: NTSC gains 30 and 60 (at the end when
// missing) and loses 50; PAL loses 30 and 60 and gains 50.
QList<int> FrameRatesFor(QList<int> rates, bool ntsc);
bool IsFrameRateAllowed(long long rate);

// ---- Encoding bounds ---------------------------------------------------------

inline constexpr int kMinIFrameInterval = 10;
inline constexpr int kMaxIFrameInterval = 100;
inline constexpr int kMinBitRate = 32;
inline constexpr int kMaxBitRate = 16384;

bool IsIFrameIntervalAllowed(long long interval);
bool IsBitRateAllowed(long long bitRate);

// ---- Resolutions -------------------------------------------------------------

inline constexpr int kMaxSizeCodes = 19;
inline constexpr int kLargestSizeCode = 1048576;

struct ResolutionItem {
    int index = 0; // into ResolutionNames
    int code = 0;  // the device's size code, the item's data
};

// The items the resolution list shows for the device's size codes, in their
// order: at most the first 19 codes, without codes above 1048576 and without
// codes whose index is 5 or outside 0 to 18.
std::vector<ResolutionItem> ResolutionItems(const std::vector<int>& codes);

// ---- Recording periods -------------------------------------------------------

struct Period {
    bool enabled = false;
    int start = 0; // minutes after midnight
    int end = 0;
};

enum class PeriodCheck { Ok, StartNotBeforeEnd, Overlap };

// The check of one day's four periods: an enabled period must start before
// it ends, and no two enabled periods may overlap (touching is allowed).
PeriodCheck CheckPeriods(const std::array<Period, 4>& periods);
// An hour or minute from the device kept within its bounds for a picker.
int ClampHour(int hour);
int ClampMinute(int minute);

// UI text number of a day's short name, 0 Sunday to 6 Saturday.
unsigned DayNameText(int day);
// The log message of a copied day: "Save,Copy to" + the day + "Time Period".
QString CopyDayLogText(int targetDay);

} // namespace ChannelParamRules
