// The media side of a simulated device as the fleet file describes it: the
// "media" object of a device (video key, restart time and upgrade faults,
// format speed, disk faults, digital channel overrides), applied over the
// model's defaults.
#pragma once

#include "sim/media/DigitalChannels.h"
#include "sim/media/DiskModel.h"
#include "sim/media/MediaDevice.h"

#include <string>
#include <vector>

struct MediaConfig {
    MediaDeviceConfig device;
    std::vector<SimDisk> disks;
    std::vector<DigitalChannel> channels;

    // The model's defaults, then the JSON object (may be empty) over them.
    // False with a reason when the text is not an object or a value is wrong.
    static bool Parse(const std::string& json, uint16_t typeCode, int channels, bool hasDisks, MediaConfig& out,
                      std::string* error);
};
