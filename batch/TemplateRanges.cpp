/*
 * Checks every integer field of a parsed template against a table of ranges keyed by field name,
 * and returns the dotted path of the first field that fails. FirstFieldOutOfRange parses the text,
 * hands the settings section to FirstSettingOutOfRange and then deletes that section from the
 * tree. FirstIn and FirstInObject then walk objects and arrays together, building paths such as
 * "a.b[2].c". A key found in the table is checked as a leaf. An unknown key is walked into when
 * its value is a container and ignored otherwise. The walk stops at the first failure, in json-c's
 * key order.
 */
#include "batch/TemplateRanges.h"

#include "batch/TemplateSettings.h"

#include <json-c/json.h>

#include <cstdint>
#include <cstring>
#include <memory>

namespace {

// One rule of the table: the inclusive bounds for an integer under this key.
struct Range {
    const char* key;
    std::int64_t min;
    std::int64_t max;
};

// Accepted under every key, whatever that key's range is.
constexpr std::int64_t kNotGiven = -1;
constexpr std::int64_t kCodeMax = 255; // modes, types and levels: small codes
// Seconds in a day: the bound for the delay and range fields below.
constexpr std::int64_t kSecondsMax = 86400;

// Ranges by key; a key names the same kind of value wherever it appears.
constexpr Range kRanges[] = {
    {"m_iChannelEnable", 0, 1},
    {"m_iDateEnable", 0, 1},
    {"m_iWeekEnable", 0, 1},
    {"m_iDateMode", 0, kCodeMax},
    {"m_iTimeMode", 0, kCodeMax},
    {"m_iStreamType", 0, kCodeMax},
    {"m_iFrameRate", 0, 60},
    {"m_iBitStreamType", 0, kCodeMax},
    {"m_iVideoSize", 0, 1048576}, // the largest resolution code of the device library
    {"m_iNPMode", 0, 1},
    {"m_iIiFrameRate", 0, 100},
    {"m_iBitRate", 0, 16384},
    {"m_iPreferMode", 0, kCodeMax},
    {"m_iVideoQuality", 0, kCodeMax},
    {"m_iRecordiAlarmState", 0, 1},
    {"m_iRecordiTimerState", 0, 1},
    {"m_iRecordiManualState", 0, 1},
    {"m_iRecordStatus", 0, kCodeMax},
    {"m_iWeek", 0, kCodeMax},
    {"m_iStartHour", 0, 24},
    {"m_iStartMin", 0, 59},
    {"m_iStopHour", 0, 24},
    {"m_iStopMin", 0, 59},
    {"m_iRecordEnable", 0, 1},
    {"m_u16Brightness", 0, kCodeMax},
    {"m_u16Contrast", 0, kCodeMax},
    {"m_u16Hue", 0, kCodeMax},
    {"m_u16Saturation", 0, kCodeMax},
    {"iRecordMode", 0, kCodeMax},
    {"iStartHour", 0, 24},
    {"iStartMin", 0, 59},
    {"iStopHour", 0, 24},
    {"iStopMin", 0, 59},
    {"m_iColor2Gray", 0, kCodeMax},
    {"m_iColorDelay", 0, kSecondsMax},
    {"m_iDayRange", 0, kSecondsMax},
    {"m_iGrayDelay", 0, kSecondsMax},
    {"m_iNightRange", 0, kSecondsMax},
    {"m_isize", 0, 65535},
    {"m_iTimeRange", 0, kSecondsMax},
    {"m_iDayAndNightMode", 0, kCodeMax},
    {"m_iDayAndNightModeSensitivity", 0, kCodeMax},
    {"m_iExposureMode", 0, kCodeMax},
    {"m_iGainParam1", 0, kCodeMax},
    {"m_iAutoEnableGain", 0, 1},
    {"m_iGainParam2", 0, kCodeMax},
    {"m_iDstLiuminParam2", 0, kCodeMax},
    {"m_iDstLiumin", 0, kCodeMax},
    {"m_iAutoExposure", 0, kCodeMax},
    {"m_iSize", 0, 65535},
    {"m_itiming", 0, 1},
    {"m_iNTPPort", 0, 65535},
    {"m_iNTPInterval", 0, 1440},
    // Checked on their own (any value is a flag; the camera kind has its own
    // question), but they must be 32-bit whole numbers all the same.
    {"m_blSave", INT32_MIN, INT32_MAX},
    {"m_iUpdateDevType", INT32_MIN, INT32_MAX},
};

// Linear search by exact, case-sensitive key. Null means the key has no rule, and the walk then
// looks inside its value instead.
const Range* RangeOf(const char* key)
{
    for (const Range& range : kRanges)
        if (std::strcmp(range.key, key) == 0)
            return &range;
    return nullptr;
}

// Only a JSON integer can pass: a double such as 3.0, a string "3", a boolean or null fails before
// any bound is read. Example: m_iFrameRate 61 fails against 0..60, -1 passes and -2 fails.
bool InRange(json_object* value, const Range& range)
{
    if (!json_object_is_type(value, json_type_int))
        return false;
    // Numbers beyond 64 bits read as the nearest end, outside every range too.
    const std::int64_t number = json_object_get_int64(value);
    // The -1 test comes first, so -1 passes even where the minimum is 0.
    return number == kNotGiven || (number >= range.min && number <= range.max);
}

// Declared ahead because objects and arrays recurse into each other.
std::string FirstIn(json_object* value, const std::string& path);

std::string FirstInObject(json_object* object, const std::string& path)
{
    json_object_object_foreach(object, key, value)
    {
        // Top-level keys carry no leading dot: "tChannelParam", then "tChannelParam.tVideoParam".
        const std::string at = path.empty() ? std::string(key) : path + '.' + key;
        // A ruled key is a leaf: its value is never walked, so an object or array under it fails
        // as a non-integer.
        if (const Range* range = RangeOf(key)) {
            if (!InRange(value, *range))
                return at;
            continue;
        }
        if (std::string bad = FirstIn(value, at); !bad.empty())
            return bad;
    }
    return {};
}

std::string FirstIn(json_object* value, const std::string& path)
{
    if (json_object_is_type(value, json_type_object))
        return FirstInObject(value, path);
    // Strings, doubles and booleans under unknown keys are never failures.
    if (!json_object_is_type(value, json_type_array))
        return {};
    // Each element keeps its parent key's path and adds its index, e.g. "tStreamParam[0]".
    for (std::size_t i = 0; i < json_object_array_length(value); ++i)
        if (std::string bad = FirstIn(json_object_array_get_idx(value, i), path + '[' + std::to_string(i) + ']');
            !bad.empty())
            return bad;
    return {};
}

} // namespace

std::string FirstFieldOutOfRange(const std::string& jsonText)
{
    // The tree is released with json_object_put on every return path.
    const std::unique_ptr<json_object, decltype(&json_object_put)> root(json_tokener_parse(jsonText.c_str()),
                                                                        &json_object_put);
    if (!root)
        return {};
    // The settings section has rules of its own: keys by section, values as
    // text.
    if (json_object* settings = nullptr; json_object_object_get_ex(root.get(), kTemplateSettingsKey, &settings)) {
        if (std::string bad = FirstSettingOutOfRange(settings); !bad.empty())
            return bad;
        // Removing the section after it has passed keeps the integer table from being applied to
        // its text values.
        json_object_object_del(root.get(), kTemplateSettingsKey);
    }
    // The empty starting path makes root keys appear without a leading dot.
    return FirstIn(root.get(), {});
}
