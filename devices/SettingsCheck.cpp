/*
 * Validates requested changes against the settings the device reported, before anything is
 * written, and supplies the text forms of numbers, booleans and IPv4 addresses. Check stops at the
 * first bad change and returns BadValue whose message starts with the key, such as 'brightness:
 * 120 is outside 0 to 100'.
 */
#include "devices/SettingsCheck.h"

#include <algorithm>

namespace SettingsCheck {

namespace {

DeviceResult Bad(const QString& key, const QString& why)
{
    return {DeviceOutcome::BadValue, key + QStringLiteral(": ") + why};
}

// Read-only is tested first, then choices, then range; a setting with neither bound accepts any
// value that passed the choices.
DeviceResult CheckOne(const Setting& setting, const QString& value)
{
    if (setting.readOnly)
        return Bad(setting.key, QStringLiteral("read-only"));
    if (!setting.choices.isEmpty() && !setting.choices.contains(value))
        return Bad(setting.key, QStringLiteral("'%1' is not one of %2").arg(value, setting.choices.join(u'|')));
    if (!setting.minimum && !setting.maximum)
        return {};
    bool number = false;
    const double parsed = value.toDouble(&number);
    if (!number)
        return Bad(setting.key, QStringLiteral("'%1' is not a number").arg(value));
    // Each bound is optional and prints as '-' when absent, so minimum 0 with no maximum gives '-5
    // is outside 0 to -'.
    if ((setting.minimum && parsed < *setting.minimum) || (setting.maximum && parsed > *setting.maximum))
        return Bad(setting.key, QStringLiteral("%1 is outside %2 to %3")
                                    .arg(value, setting.minimum ? Number(*setting.minimum) : QStringLiteral("-"),
                                         setting.maximum ? Number(*setting.maximum) : QStringLiteral("-")));
    return {};
}

} // namespace

const Setting* Find(const Settings& settings, const QString& key)
{
    // Returns the first setting with that key; the pointer stays valid only while settings is
    // unchanged.
    const auto found = std::find_if(settings.begin(), settings.end(), [&](const Setting& s) { return s.key == key; });
    return found == settings.end() ? nullptr : &*found;
}

DeviceResult Check(const Settings& known, const std::vector<SettingChange>& changes)
{
    for (const SettingChange& change : changes) {
        const Setting* setting = Find(known, change.key);
        // A key the device did not report is rejected, not skipped.
        if (!setting)
            return Bad(change.key, QStringLiteral("this device has no such setting"));
        DeviceResult result = CheckOne(*setting, change.value);
        if (!result.Ok())
            return result;
    }
    return {};
}

QString Number(double value)
{
    // Twelve significant digits in 'g' form, so 25.0 prints '25' and 0.5 prints '0.5'.
    return QString::number(value, 'g', 12);
}

QString Bool(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

std::optional<bool> ParseBool(const QString& text)
{
    // Only the exact lowercase words match; 'True' or '1' give nothing.
    if (text == QLatin1String("true"))
        return true;
    if (text == QLatin1String("false"))
        return false;
    return std::nullopt;
}

bool IsIpv4(const QString& text)
{
    const QStringList parts = text.split(u'.');
    if (parts.size() != 4)
        return false;
    return std::all_of(parts.begin(), parts.end(), [](const QString& part) {
        bool ok = false;
        const int value = part.toInt(&ok);
        return ok && part.size() <= 3 && !part.startsWith(u'+') && value >= 0 && value <= 255;
    });
}

} // namespace SettingsCheck
