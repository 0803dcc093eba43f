#pragma once

#include "onvif/OnvifTypes.h"
#include "onvif/OnvifRequest.h"

#include <pugixml.hpp>

#include <memory>
#include <string>
#include <vector>

// Requests and replies of the media services. `service` is Media (ver10)
// or Media2 (ver20, which also knows H.265); both speak the same calls
// here, with their own element names. Readers return false when the reply
// is not the expected response.
namespace OnvifMediaMessages {

using Request = std::unique_ptr<OnvifRequest>;

Request GetProfiles(OnvifService service);
Request GetVideoSources(); // media1 only
Request GetVideoEncoderConfigurations(OnvifService service);
Request GetVideoEncoderConfigurationOptions(OnvifService service, const std::string& configurationToken);
Request SetVideoEncoderConfiguration(OnvifService service, const OnvifVideoEncoderConfiguration& value);
Request GetStreamUri(OnvifService service, const std::string& profileToken);
Request GetSnapshotUri(OnvifService service, const std::string& profileToken);
Request GetOsds(OnvifService service, const std::string& configurationToken);
Request GetOsdOptions(OnvifService service, const std::string& configurationToken);
Request SetOsd(OnvifService service, const OnvifOsdConfig& value);
Request CreateOsd(OnvifService service, const OnvifOsdConfig& value);
Request DeleteOsd(OnvifService service, const std::string& osdToken);

bool ReadProfiles(pugi::xml_node response, std::vector<OnvifProfile>* out);
bool ReadVideoSources(pugi::xml_node response, std::vector<OnvifVideoSource>* out);
bool ReadVideoEncoderConfigurations(pugi::xml_node response, std::vector<OnvifVideoEncoderConfiguration>* out);
bool ReadVideoEncoderConfigurationOptions(pugi::xml_node response, std::vector<OnvifEncoderOptions>* out);
// GetStreamUri and GetSnapshotUri.
bool ReadUri(pugi::xml_node response, std::string* out);
bool ReadOsds(pugi::xml_node response, std::vector<OnvifOsdConfig>* out);
bool ReadOsdOptions(pugi::xml_node response, OnvifOsdOptions* out);
// CreateOSD: the new OSD's token.
bool ReadCreatedOsd(pugi::xml_node response, std::string* token);

} // namespace OnvifMediaMessages
