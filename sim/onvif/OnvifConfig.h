// How a simulated ONVIF camera behaves, from its fleet file entry (keys and
// defaults in docs/onvif-simulator.md): who may log in and how, its clock,
// the quirks of real cameras it copies, its channels, ports and firmware.
#pragma once

#include <json-c/json.h>

#include <cstdint>
#include <string>

struct OnvifConfig {
    enum class Auth { None, Wsse, Digest, Both };
    Auth auth = Auth::Digest;
    std::string user = "admin";
    std::string password; // empty: the device's password
    std::int64_t clockOffsetSeconds = 0;
    // Quirks, each off by default.
    bool authEverything = false;   // even the pre-auth operations need credentials
    bool localTimeAsUtc = false;   // reports (and checks tokens against) local time as UTC
    bool wrongServicePort = false; // service addresses name a port it does not listen on
    bool media2Only = false;       // no Media service; the main streams are H.265
    int channels = 1;              // video sources, two profiles each
    int rtspPort = 554;
    int rebootMs = -1;          // time gone after a reboot; -1: the fleet's reboot_silence_ms
    bool firmwareFault = false; // a firmware upload gets 500
    std::string firmware;       // empty: the device's kernel version

    static constexpr int kMaxChannels = 16;

    // Reads the onvif_* keys of a fleet file device entry over the values
    // already there; false with a reason for a value out of its set.
    bool Read(json_object* device, std::string* error);
    static const char* AuthName(Auth auth);
};
