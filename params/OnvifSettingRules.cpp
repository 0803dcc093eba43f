/*
 * Maps the settings a device reports onto the page's controls and captions. ControlFor picks a
 * kind of control from the value, the choices and the range. CaptionOf and ChoiceCaption turn keys
 * and choices into text through small tables of text numbers, and fall back to the raw string for
 * an unknown key. ChangedSettings compares what the controls hold with what was read, and uses
 * SameValue so that rounding by a control is not taken for an edit.
 */
#include "params/OnvifSettingRules.h"

#include "common/LanguageManager.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

namespace OnvifSettingRules {

namespace {

constexpr unsigned kTextDay = 41219;
constexpr unsigned kTextNight = 41220;
constexpr unsigned kTextAuto = 41221;
constexpr unsigned kTextOn = 41222;
constexpr unsigned kTextOff = 41223;

// Keys are matched exactly and case-sensitively. CaptionOf looks up only the part of a key before
// its first dot.
constexpr std::pair<const char*, unsigned> kCaptions[] = {
    {"brightness", 41200}, {"contrast", 41201},   {"saturation", 41202},         {"sharpness", 41203},
    {"ir_cut", 41204},     {"backlight", 41205},  {"wide_dynamic_range", 41206}, {"codec", 41207},
    {"resolution", 41208}, {"frame_rate", 41209}, {"bit_rate", 41210},           {"gop", 41211},
    {"quality", 41212},    {"text", 41213},       {"show_time", 41214},          {"datetime", 41215},
    {"timezone", 41216},   {"ntp", 41217},        {"ntp_from_dhcp", 41218},
};

// The IR cut filter on keeps infrared out: the colour picture of the day.
constexpr std::pair<const char*, unsigned> kIrCutChoices[] = {
    {"ON", kTextDay}, {"OFF", kTextNight}, {"AUTO", kTextAuto}};
constexpr std::pair<const char*, unsigned> kSwitchChoices[] = {{"ON", kTextOn}, {"OFF", kTextOff}};

// Sliders and spin boxes hold whole numbers: a value the device told with a
// fraction is unchanged while the control still shows it rounded.
bool SameValue(const QString& told, const QString& shown)
{
    bool toldIsNumber = false;
    bool shownIsNumber = false;
    const double toldNumber = told.toDouble(&toldIsNumber);
    const double shownNumber = shown.toDouble(&shownIsNumber);
    // The tolerance applies only when both parse as numbers. Told "50.4" and shown "50" differ by
    // 0.4 and count as the same, while "true" against "true" falls through to the exact text
    // comparison.
    if (toldIsNumber && shownIsNumber)
        return std::abs(toldNumber - shownNumber) < 0.5;
    return told == shown;
}

bool IsTrueOrFalse(const QString& value)
{
    return value == u"true" || value == u"false";
}

template <std::size_t N> unsigned Lookup(const std::pair<const char*, unsigned> (&table)[N], const QString& word)
{
    const auto found = std::find_if(std::begin(table), std::end(table),
                                    [&](const auto& entry) { return word == QLatin1String(entry.first); });
    // 0 doubles as not found, so no table may map a word to text number 0.
    return found == std::end(table) ? 0 : found->second;
}

} // namespace

Control ControlFor(SettingsSection section, const Setting& setting)
{
    // An empty choice list passes all_of, so a bare true or false value with no choices becomes a
    // check box.
    const bool onlyTrueOrFalse = std::all_of(setting.choices.begin(), setting.choices.end(), IsTrueOrFalse);
    // The order of the tests settles overlaps. A true/false setting that also has a range is still
    // a check box, and a list wins over a range.
    if (IsTrueOrFalse(setting.value) && onlyTrueOrFalse)
        return Control::Check;
    if (!setting.choices.isEmpty())
        return Control::List;
    // Both ends of the range must be present; a setting with only one end becomes a line of text.
    if (setting.minimum && setting.maximum)
        return section == SettingsSection::Imaging ? Control::Slider : Control::Spin;
    return Control::Edit;
}

unsigned CaptionTextOf(const QString& key)
{
    return Lookup(kCaptions, key);
}

QString CaptionOf(const QString& key)
{
    const qsizetype dot = key.indexOf(u'.');
    const QString base = dot < 0 ? key : key.left(dot);
    const unsigned textId = CaptionTextOf(base);
    if (!textId)
        return key;
    // For "brightness.1" the base "brightness" is found, and its text is followed by a space and
    // "1". An unknown base such as "foo.1" returns the whole key.
    return dot < 0 ? GetText(textId) : GetText(textId) + u' ' + key.mid(dot + 1);
}

QString ChoiceCaption(const QString& key, const QString& choice)
{
    unsigned textId = 0;
    if (key == u"ir_cut")
        textId = Lookup(kIrCutChoices, choice);
    else if (key == u"backlight" || key == u"wide_dynamic_range")
        textId = Lookup(kSwitchChoices, choice);
    return textId ? GetText(textId) : choice;
}

std::vector<SettingChange> ChangedSettings(const Settings& read, const std::vector<SettingChange>& edited)
{
    std::vector<SettingChange> changes;
    for (const SettingChange& edit : edited) {
        const auto told = std::find_if(read.begin(), read.end(), [&](const Setting& s) { return s.key == edit.key; });
        // Uses the first read setting with the same key. An edit whose key was not read is
        // dropped, and so is an edit to a read-only setting.
        if (told != read.end() && !told->readOnly && !SameValue(told->value, edit.value))
            changes.push_back(edit);
    }
    return changes;
}

} // namespace OnvifSettingRules
