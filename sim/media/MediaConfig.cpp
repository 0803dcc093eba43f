/*
 * Builds a device's media settings from the model defaults and an optional JSON object parsed with
 * json-c. The small readers leave a value untouched when its key is absent and fail only when the
 * value has the wrong JSON type, so every key is optional. Disk faults and digital channel entries
 * are then applied over the default disk and channel lists.
 */
#include "sim/media/MediaConfig.h"

#include <json-c/json.h>

#include <memory>

namespace {

using Json = std::unique_ptr<json_object, decltype(&json_object_put)>;

// The returned pointer is borrowed from the parsed tree and lives only as long as the root object
// in Parse.
json_object* Member(json_object* object, const char* key)
{
    json_object* value = nullptr;
    return json_object_object_get_ex(object, key, &value) ? value : nullptr;
}

// Only a JSON integer counts, so 5.0 or "5" makes the read fail.
bool ReadInt(json_object* object, const char* key, int& out)
{
    json_object* value = Member(object, key);
    if (!value)
        return true;
    if (!json_object_is_type(value, json_type_int))
        return false;
    out = json_object_get_int(value);
    return true;
}

bool ReadBool(json_object* object, const char* key, bool& out)
{
    json_object* value = Member(object, key);
    if (!value)
        return true;
    if (!json_object_is_type(value, json_type_boolean))
        return false;
    out = json_object_get_boolean(value);
    return true;
}

bool ReadText(json_object* object, const char* key, std::string& out)
{
    json_object* value = Member(object, key);
    if (!value)
        return true;
    if (!json_object_is_type(value, json_type_string))
        return false;
    out = json_object_get_string(value);
    return true;
}

// error must not be null.
bool Refuse(std::string* error, const std::string& reason)
{
    *error = reason;
    return false;
}

bool FaultOf(const std::string& name, DiskFault& fault)
{
    static const std::pair<const char*, DiskFault> kFaults[] = {
        {"none", DiskFault::None},          {"other-user", DiskFault::OtherUser}, {"invalid", DiskFault::Invalid},
        {"read-only", DiskFault::ReadOnly}, {"fails", DiskFault::Fails},
    };
    for (const auto& [text, value] : kFaults)
        if (name == text) {
            fault = value;
            return true;
        }
    return false;
}

// Keys are row names and values are fault names, as in {"SATA10": "fails"}. A row name that parses
// but matches no disk in the list is accepted and changes nothing.
bool ReadDiskFaults(json_object* faults, std::vector<SimDisk>& disks, std::string* error)
{
    if (!faults)
        return true;
    if (!json_object_is_type(faults, json_type_object))
        return Refuse(error, "\"disk_faults\" must be an object");
    json_object_object_foreach(faults, name, value)
    {
        DiskKind kind{};
        int number = 0;
        DiskFault fault{};
        if (!DiskModel::ParseRowName(name, kind, number) || !json_object_is_type(value, json_type_string) ||
            !FaultOf(json_object_get_string(value), fault))
            return Refuse(error, std::string("disk fault \"") + name + "\" is not understood");
        for (SimDisk& disk : disks)
            if (disk.kind == kind && disk.number == number)
                disk.fault = fault;
    }
    return true;
}

// Entries address channels by index into the model's list and change only the fields they carry,
// and a later entry for the same channel overrides an earlier one. For example, {"channel": 2,
// "connected": false} on a four-channel device leaves the rest of channel 2 as the model set it.
bool ReadDigital(json_object* list, std::vector<DigitalChannel>& channels, std::string* error)
{
    if (!list)
        return true;
    if (!json_object_is_type(list, json_type_array))
        return Refuse(error, "\"digital\" must be a list");
    for (size_t i = 0; i < json_object_array_length(list); ++i) {
        json_object* item = json_object_array_get_idx(list, i);
        int channel = -1;
        if (!json_object_is_type(item, json_type_object) || !ReadInt(item, "channel", channel) || channel < 0 ||
            channel >= static_cast<int>(channels.size()))
            return Refuse(error, "a \"digital\" entry names no channel of the device");
        DigitalChannel& c = channels[static_cast<size_t>(channel)];
        if (!ReadBool(item, "digital", c.digital) || !ReadBool(item, "enabled", c.enabled) ||
            !ReadBool(item, "connected", c.connected) || !ReadText(item, "camera_ip", c.cameraIp))
            return Refuse(error, "a \"digital\" entry has a value of the wrong kind");
    }
    return true;
}

} // namespace

// The defaults are filled in first, so an empty text yields exactly the model's setup, and a
// failure leaves out partly applied.
bool MediaConfig::Parse(const std::string& json, uint16_t typeCode, int channels, bool hasDisks, MediaConfig& out,
                        std::string* error)
{
    out = MediaConfig{};
    out.disks = DiskModel::ForModel(typeCode, hasDisks);
    out.channels = DigitalChannels::ForModel(typeCode, channels);
    if (json.empty())
        return true;
    Json root(json_tokener_parse(json.c_str()), &json_object_put);
    if (!root || !json_object_is_type(root.get(), json_type_object))
        return Refuse(error, "\"media\" must be an object");
    json_object* m = root.get();
    MediaDeviceConfig& d = out.device;
    // The durations are read through ints seeded with the defaults, so an absent key keeps the
    // default length.
    int restartMs = static_cast<int>(d.restartSilence.count());
    int formatStepMs = static_cast<int>(d.formatStep.count());
    // Negative times, a drop percentage above 100 and a video key longer than 16 characters are
    // refused; a negative drop percentage is allowed.
    if (!ReadText(m, "video_key", d.videoKey) || !ReadInt(m, "restart_ms", restartMs) ||
        !ReadBool(m, "never_returns", d.neverReturns) || !ReadInt(m, "drop_upload_at", d.dropUploadAtPercent) ||
        !ReadInt(m, "format_step_ms", formatStepMs) || restartMs < 0 || formatStepMs < 0 ||
        d.dropUploadAtPercent > 100 || d.videoKey.size() > 16)
        return Refuse(error, "a \"media\" value is of the wrong kind or out of range");
    d.restartSilence = std::chrono::milliseconds(restartMs);
    d.formatStep = std::chrono::milliseconds(formatStepMs);
    return ReadDiskFaults(Member(m, "disk_faults"), out.disks, error) &&
           ReadDigital(Member(m, "digital"), out.channels, error);
}
