#pragma once

#include "onvif/OnvifTypes.h"
#include "onvif/OnvifRequest.h"

#include <pugixml.hpp>

#include <memory>
#include <string>

// Requests and replies of the imaging service (ver20), per video source.
namespace OnvifImagingMessages {

using Request = std::unique_ptr<OnvifRequest>;

Request GetImagingSettings(const std::string& videoSourceToken);
Request GetOptions(const std::string& videoSourceToken);
// Sends only the values that are set (an unset optional or empty mode is left out).
Request SetImagingSettings(const std::string& videoSourceToken, const OnvifImagingSettings& value);

bool ReadImagingSettings(pugi::xml_node response, OnvifImagingSettings* out);
bool ReadOptions(pugi::xml_node response, OnvifImagingOptions* out);

} // namespace OnvifImagingMessages
