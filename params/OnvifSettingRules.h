#pragma once

#include "devices/DeviceSettings.h"

#include <QString>

#include <vector>

// How the pages show the text settings of an ONVIF camera: which control a
// setting gets, its caption and the words of its choices, which edits are
// changes worth sending, and the words of a login failure or a refused save.
// Keys the pages do not know still show, captioned by the key itself.
namespace OnvifSettingRules {

enum class Control { Slider, Spin, List, Check, Edit };

// A setting with a range is a slider in the imaging section (it moves the
// picture) and a spin box elsewhere; choices make a list, true|false a check
// box, anything else a line of text.
Control ControlFor(SettingsSection section, const Setting& setting);
// The caption's text number; 0 for a key without a caption of its own.
unsigned CaptionTextOf(const QString& key);
// The caption: the text of the key ("text.2": the OSD text's caption and 2),
// or the key itself.
QString CaptionOf(const QString& key);
// The words a list shows for a choice (the IR cut filter as day and night,
// on and off); the choice itself when it has none.
QString ChoiceCaption(const QString& key, const QString& choice);
// The edits whose value differs from what the device told, in the order
// they were made; keys the device did not tell and read-only ones are left
// out.
std::vector<SettingChange> ChangedSettings(const Settings& read, const std::vector<SettingChange>& edited);
} // namespace OnvifSettingRules
