/*
 * Reads a camera's ONVIF settings from a fleet file device entry into an OnvifConfig, and maps the
 * authentication mode to and from its text name. Read takes each onvif_* key over the value the
 * struct already holds and turns on quirks by name. It checks ranges only after every key is read,
 * so a false return can leave some fields already changed.
 */
#include "sim/onvif/OnvifConfig.h"

#include "sim/session/SimJson.h"

#include <cstring>

namespace {

// Compares the name with the text of each of the four modes; when none matches, the mode is left
// as it was and false comes back.
bool AuthNamed(const std::string& name, OnvifConfig::Auth* auth)
{
    for (OnvifConfig::Auth candidate :
         {OnvifConfig::Auth::None, OnvifConfig::Auth::Wsse, OnvifConfig::Auth::Digest, OnvifConfig::Auth::Both}) {
        if (name == OnvifConfig::AuthName(candidate)) {
            *auth = candidate;
            return true;
        }
    }
    return false;
}

} // namespace

const char* OnvifConfig::AuthName(Auth auth)
{
    switch (auth) {
    case Auth::None:
        return "none";
    case Auth::Wsse:
        return "wsse";
    case Auth::Digest:
        return "digest";
    case Auth::Both:
        return "both";
    }
    // Reached only for a value outside the four enumerators.
    return "";
}

bool OnvifConfig::Read(json_object* device, std::string* error)
{
    using namespace SimJson;
    // The current mode's name is the default, so a missing key keeps the mode while an unknown
    // name fails the read.
    if (!AuthNamed(Text(device, "onvif_auth", AuthName(auth)), &auth)) {
        *error = "onvif_auth must be none, wsse, digest or both";
        return false;
    }
    user = Text(device, "onvif_user", user);
    password = Text(device, "onvif_password", password);
    clockOffsetSeconds = Number(device, "onvif_clock_offset_s", clockOffsetSeconds);
    channels = Int32(device, "onvif_channels", channels);
    rtspPort = Int32(device, "rtsp_port", rtspPort);
    rebootMs = Int32(device, "onvif_reboot_ms", rebootMs);
    firmwareFault = Flag(device, "onvif_firmware_fault", firmwareFault);
    firmware = Text(device, "onvif_firmware", firmware);
    if (json_object* quirks = Member(device, "onvif_quirks")) {
        if (!json_object_is_type(quirks, json_type_array)) {
            *error = "onvif_quirks must be a list";
            return false;
        }
        // A listed quirk only turns its flag on; none is turned off, and a repeated name is
        // harmless.
        for (std::size_t i = 0; i < json_object_array_length(quirks); ++i) {
            const char* quirk = json_object_get_string(json_object_array_get_idx(quirks, i));
            // A null element, or any name outside the four known quirks, leaves flag null and
            // fails the read.
            bool* flag = !quirk                                          ? nullptr
                         : std::strcmp(quirk, "auth_everything") == 0    ? &authEverything
                         : std::strcmp(quirk, "local_time_as_utc") == 0  ? &localTimeAsUtc
                         : std::strcmp(quirk, "wrong_service_port") == 0 ? &wrongServicePort
                         : std::strcmp(quirk, "media2_only") == 0        ? &media2Only
                                                                         : nullptr;
            if (!flag) {
                *error = std::string("unknown onvif quirk \"") + (quirk ? quirk : "") + "\"";
                return false;
            }
            *flag = true;
        }
    }
    // rebootMs may be -1, which RebootSeconds takes to mean the fleet's reboot time.
    if (user.empty() || channels < 1 || channels > kMaxChannels || rtspPort < 1 || rtspPort > 65535 || rebootMs < -1 ||
        clockOffsetSeconds < -1000000000 || clockOffsetSeconds > 1000000000) {
        *error = "onvif_user empty, or onvif_channels, rtsp_port, onvif_reboot_ms or onvif_clock_offset_s out of range";
        return false;
    }
    return true;
}
