// A firmware image the simulator's ONVIF cameras take: our file format, an
// image for the camera product type, with a small fixed payload.
#pragma once

#include "sim/media/FirmwareMaker.h"

#include <cstdint>
#include <string>
#include <vector>

inline constexpr std::uint16_t kSimCameraType = 256;

inline std::string CameraFirmwareImage(const char* version)
{
    FirmwareHeader fields;
    fields.kind = FirmwareHeader::Kind::Image;
    fields.target = FirmwareHeader::Target::System;
    fields.version = version;
    fields.deviceTypes = {kSimCameraType};
    const std::vector<std::uint8_t> bytes = FirmwareMaker::Build(fields, std::vector<std::uint8_t>(300000, 0x5a));
    return std::string(bytes.begin(), bytes.end());
}
