/*
 * Converts the "onvif" section of a template between json-c objects and TemplateSettings, and
 * validates that section key by key against the setting rules. Writing goes through
 * TemplateSettingsToJson, AddTo and ChangesToJson/ListToJson, and stores every value as a JSON
 * string. Reading goes through ReadTemplateSettings and ReadList/ReadChanges: strings, numbers and
 * booleans become text, and anything else is dropped. FirstSettingOutOfRange sends each top-level
 * key to FirstBadIn or FirstBadInList with its SettingsSection and returns the first offending
 * path. The reader is more lenient than the validator: it skips odd entries and cuts lists at
 * kMaxChannels, where the validator refuses them.
 */
#include "batch/TemplateSettings.h"

#include "batch/SettingRules.h"

#include <json-c/json.h>

namespace {

using Changes = std::vector<SettingChange>;

// Sub-key names shared by the writer, the reader and the validator, so all three agree.
constexpr const char* kImaging = "imaging";
constexpr const char* kEncoder = "encoder";
constexpr const char* kTime = "time";
constexpr const char* kOsd = "osd";
// More profiles or channels than any camera has is a damaged file.
constexpr std::size_t kMaxChannels = 64;

// Builds one object mapping each key to a string, whatever the value held. On any failure it
// releases what was built (json_object_put accepts null) and returns null. The caller therefore
// gets a complete object or nothing. A repeated key replaces the earlier value, as
// json_object_object_add does.
json_object* ChangesToJson(const Changes& changes)
{
    json_object* object = json_object_new_object();
    for (const SettingChange& change : changes) {
        const QByteArray value = change.value.toUtf8();
        // The length is passed explicitly, so the exact UTF-8 bytes are stored.
        json_object* text = json_object_new_string_len(value.constData(), static_cast<int>(value.size()));
        if (!object || !text || json_object_object_add(object, change.key.toUtf8().constData(), text) != 0) {
            json_object_put(text);
            json_object_put(object);
            return nullptr;
        }
    }
    return object;
}

// Follows the same ownership rule, with one object per profile or channel in order. An empty inner
// list becomes {}, which keeps indexes aligned.
json_object* ListToJson(const std::vector<Changes>& list)
{
    json_object* array = json_object_new_array();
    for (const Changes& changes : list) {
        json_object* entry = ChangesToJson(changes);
        if (!array || !entry || json_object_array_add(array, entry) != 0) {
            json_object_put(entry);
            json_object_put(array);
            return nullptr;
        }
    }
    return array;
}

// Takes ownership of value in every case: it is added to parent on success and released on
// failure. A null value from a failed build counts as a failure.
bool AddTo(json_object* parent, const char* key, json_object* value)
{
    if (value && json_object_object_add(parent, key, value) == 0)
        return true;
    json_object_put(value);
    return false;
}

// Booleans become "true" or "false". Strings, integers and doubles use json-c's string form, so 5
// becomes "5" and a string gives its content. Other types give empty text.
QString ValueText(json_object* value)
{
    if (json_object_is_type(value, json_type_boolean))
        return json_object_get_boolean(value) ? QStringLiteral("true") : QStringLiteral("false");
    if (json_object_is_type(value, json_type_string) || json_object_is_type(value, json_type_int) ||
        json_object_is_type(value, json_type_double))
        return QString::fromUtf8(json_object_get_string(value));
    return {};
}

// These are the scalar types the reader keeps and the validator accepts. Null, objects and arrays
// are not values.
bool IsValue(json_object* value)
{
    return json_object_is_type(value, json_type_string) || json_object_is_type(value, json_type_int) ||
           json_object_is_type(value, json_type_double) || json_object_is_type(value, json_type_boolean);
}

// Anything but an object gives no changes. Non-scalar entries are skipped without notice.
Changes ReadChanges(json_object* object)
{
    Changes changes;
    if (!json_object_is_type(object, json_type_object))
        return changes;
    json_object_object_foreach(object, key, value)
    {
        if (IsValue(value))
            changes.push_back({QString::fromUtf8(key), ValueText(value)});
    }
    return changes;
}

std::vector<Changes> ReadList(json_object* array)
{
    std::vector<Changes> list;
    if (!json_object_is_type(array, json_type_array))
        return list;
    // Entries past kMaxChannels are dropped rather than refused. A non-object entry still yields
    // an empty list, so profile indexes stay aligned.
    for (std::size_t i = 0; i < json_object_array_length(array) && i < kMaxChannels; ++i)
        list.push_back(ReadChanges(json_object_array_get_idx(array, i)));
    return list;
}

// Returns the section path itself when the section is not an object. Otherwise a key fails when it
// has no rule, its rule is not for templates or not writable, its value is not a scalar, or
// CheckValue returns a message for its text.
std::string FirstBadIn(json_object* object, SettingsSection section, const std::string& path)
{
    if (!json_object_is_type(object, json_type_object))
        return path;
    json_object_object_foreach(object, key, value)
    {
        const std::string at = path + '.' + key;
        const std::optional<SettingRule> rule = RuleOf(section, QString::fromUtf8(key));
        if (!rule || !rule->inTemplate || !rule->writable || !IsValue(value) ||
            !CheckValue(*rule, ValueText(value)).isEmpty())
            return at;
    }
    return {};
}

std::string FirstBadInList(json_object* array, SettingsSection section, const std::string& path)
{
    // A non-array, or one longer than kMaxChannels, fails as a whole under the list's own path.
    // Otherwise each element is checked under a path with its index, e.g. "onvif.encoder[1]".
    if (!json_object_is_type(array, json_type_array) || json_object_array_length(array) > kMaxChannels)
        return path;
    for (std::size_t i = 0; i < json_object_array_length(array); ++i) {
        const std::string bad =
            FirstBadIn(json_object_array_get_idx(array, i), section, path + '[' + std::to_string(i) + ']');
        if (!bad.empty())
            return bad;
    }
    return {};
}

} // namespace

bool TemplateSettings::Empty() const
{
    // Lists that hold only empty entries count as empty, so encoder = {{}, {}} alone does not make
    // the section worth writing.
    const auto none = [](const std::vector<Changes>& list) {
        for (const Changes& changes : list)
            if (!changes.empty())
                return false;
        return true;
    };
    return imaging.empty() && time.empty() && none(encoder) && none(osd);
}

json_object* TemplateSettingsToJson(const TemplateSettings& settings)
{
    // Null for an empty section lets the caller leave "onvif" out of the file. Otherwise all four
    // keys are written, even the empty ones.
    if (settings.Empty())
        return nullptr;
    json_object* object = json_object_new_object();
    // The chain stops at the first failed AddTo, and the partly built object is released below.
    if (object && AddTo(object, kImaging, ChangesToJson(settings.imaging)) &&
        AddTo(object, kEncoder, ListToJson(settings.encoder)) && AddTo(object, kTime, ChangesToJson(settings.time)) &&
        AddTo(object, kOsd, ListToJson(settings.osd)))
        return object;
    json_object_put(object);
    return nullptr;
}

// Every member is overwritten: a missing or malformed sub-key leaves that member empty instead of
// keeping its old content.
void ReadTemplateSettings(json_object* object, TemplateSettings& settings)
{
    settings.imaging = ReadChanges(json_object_object_get(object, kImaging));
    settings.encoder = ReadList(json_object_object_get(object, kEncoder));
    settings.time = ReadChanges(json_object_object_get(object, kTime));
    settings.osd = ReadList(json_object_object_get(object, kOsd));
}

// Only the four known names are accepted at the top level; any other key is reported as
// "onvif.<key>". A non-object section reports "onvif" itself.
std::string FirstSettingOutOfRange(json_object* object)
{
    const std::string root = kTemplateSettingsKey;
    if (!json_object_is_type(object, json_type_object))
        return root;
    json_object_object_foreach(object, key, value)
    {
        const std::string at = root + '.' + key;
        const std::string name = key;
        std::string bad;
        if (name == kImaging)
            bad = FirstBadIn(value, SettingsSection::Imaging, at);
        else if (name == kTime)
            bad = FirstBadIn(value, SettingsSection::Time, at);
        else if (name == kEncoder)
            bad = FirstBadInList(value, SettingsSection::Encoder, at);
        else if (name == kOsd)
            bad = FirstBadInList(value, SettingsSection::Osd, at);
        else
            bad = at;
        if (!bad.empty())
            return bad;
    }
    return {};
}
