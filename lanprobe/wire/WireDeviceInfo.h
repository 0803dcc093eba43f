#pragma once

#include "LanProbe.h"
#include "lanprobe/wire/WireMessage.h"

// The answer to a probe: the fields of one DeviceSearchInfo.
class WireDeviceInfo {
public:
    static WireMessage ToReply(const DeviceSearchInfo& info, std::uint32_t txid);
    // False when the IP or MAC is missing or malformed, or any field does
    // not fit its place in the record; the record is then left alone.
    static bool FromReply(const WireMessage& reply, DeviceSearchInfo* info);
    // "00:1A:2B:3C:4D:5E" (either case).
    static bool IsMacText(const std::string& text);
};
