#pragma once

#include "devices/DeviceSettings.h"

// Checks changes against what the device tells of its settings, all of them
// before any is written: a device must not end up half changed because the
// fourth of five values was out of range.
namespace SettingsCheck {

// The setting of that key, or nullptr.
const Setting* Find(const Settings& settings, const QString& key);

// Done when every change names a known, writable key and its value lies in
// the setting's range and choices; else BadValue naming the first key that
// does not.
DeviceResult Check(const Settings& known, const std::vector<SettingChange>& changes);

// A number in the text form the settings use ("25", "0.5").
QString Number(double value);
QString Bool(bool value);
// "true" or "false"; nothing for any other text.
std::optional<bool> ParseBool(const QString& text);
// A dotted IPv4 address.
bool IsIpv4(const QString& text);

} // namespace SettingsCheck
