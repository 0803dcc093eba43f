#pragma once

#include "batch/TemplateSettings.h"
#include "devices/TempletParam.h"

#include <QString>

#include <string>

// The template file: 32 lower-case hex digits of the MD5 digest of the JSON
// text, then the JSON text itself (json-c's default spaced form, no line end).
// The digest lets the loader refuse a file that was edited or damaged.

inline constexpr int kTemplateDigestLength = 32;
// The loader reads at most this many bytes of JSON text; a full template is
// about 5 kB.
inline constexpr int kTemplateTextLimit = 8192;

// Writes the record as a template file; false for an empty path or when the
// file cannot be written. An existing file is replaced only by a complete one.
bool SaveTemplate(const QString& path, const tTempletParam& record);
// The same with a settings section (left out when empty). False too when
// the text would be longer than the loader reads.
bool SaveTemplate(const QString& path, const tTempletParam& record, const TemplateSettings& settings);

// Fills a zero-filled record from a template file. False for an empty path,
// an unreadable file, a digest that does not match the text exactly, text
// that is not JSON or a missing required object; the record may then hold
// part of the file's values and is to be discarded.
bool LoadTemplate(const QString& path, tTempletParam& record);

enum class TemplateLoad { Loaded, Unusable, OutOfRange };
// LoadTemplate for a template about to be sent to devices: a file whose
// values are not all within their fields' ranges (TemplateRanges.h) is
// refused too, with that field's path in outOfRange.
TemplateLoad LoadCheckedTemplate(const QString& path, tTempletParam& record, std::string& outOfRange);
// The same, and the settings section (empty when the file has none).
TemplateLoad LoadCheckedTemplate(const QString& path, tTempletParam& record, TemplateSettings& settings,
                                 std::string& outOfRange);

// The record as JSON text, keys in the file's order.
bool TemplateToJson(const tTempletParam& record, std::string& text);
bool TemplateToJson(const tTempletParam& record, const TemplateSettings& settings, std::string& text);
// Stores the values of a JSON text in the record; see LoadTemplate.
bool JsonToTemplate(const std::string& text, tTempletParam& record);
bool JsonToTemplate(const std::string& text, tTempletParam& record, TemplateSettings& settings);

// The file layer: digest then text; and back, checking the digest.
bool WriteDigestFile(const QString& path, const std::string& text);
bool ReadDigestFile(const QString& path, std::string& text);
