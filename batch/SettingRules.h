#pragma once

#include "devices/DeviceSettings.h"

#include <QString>

#include <optional>

// The setting keys every protocol names the same way, and what a value of
// each may look like before any device is asked. A device checks its own
// ranges on top of these; these catch a mistyped key or a value no device
// could take (a hand-edited template, a script's typo) before anything is
// sent.

enum class SettingKind { Number, Choice, Flag, Text, Resolution, HostList, DateTime };

struct SettingRule {
    SettingsSection section;
    const char* key;
    SettingKind kind;
    double minimum = 0;
    double maximum = 0;
    const char* choices = nullptr; // '|'-separated, for Choice
    bool writable = true;
    bool inTemplate = true; // a template may carry it
};

// The section's name as the command line and templates write it
// ("imaging"), and back; nothing for an unknown name.
QString SectionName(SettingsSection section);
std::optional<SettingsSection> SectionByName(const QString& name);

// The rule of a key in a section; "text.2" to "text.16" follow "text".
// Nothing for a key the section does not have.
std::optional<SettingRule> RuleOf(SettingsSection section, const QString& key);

// Empty when the value fits the rule, else why not (English, for logs and
// the command line's messages).
QString CheckValue(const SettingRule& rule, const QString& value);

// Whether two values of a key are the same setting: numbers compare as
// numbers, choices and flags without regard to case, lists without blanks.
bool SameValue(const SettingRule& rule, const QString& first, const QString& second);
