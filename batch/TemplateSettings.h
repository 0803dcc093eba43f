#pragma once

#include "devices/DeviceSettings.h"

#include <string>
#include <vector>

struct json_object;

// The part of a template that devices taking settings by name understand
// (ONVIF cameras): imaging values, the encoder of each profile, time and NTP,
// the OSD texts of each channel. Keys are those of SettingRules.h. The file
// keeps it under "onvif"; a file without it has none and loads as before.
struct TemplateSettings {
    std::vector<SettingChange> imaging;
    std::vector<std::vector<SettingChange>> encoder; // by profile index
    std::vector<SettingChange> time;
    std::vector<std::vector<SettingChange>> osd; // by channel

    bool Empty() const;
};

inline constexpr const char* kTemplateSettingsKey = "onvif";

// The section as a JSON object (values as text); null when it is empty or
// cannot be built.
json_object* TemplateSettingsToJson(const TemplateSettings& settings);
// Reads the object; values may be text, numbers or true/false.
void ReadTemplateSettings(json_object* object, TemplateSettings& settings);
// The path of the first entry of the object that is not a known key of its
// section or whose value no device could take ("onvif.encoder[1].gop"); empty
// when all are fine.
std::string FirstSettingOutOfRange(json_object* object);
