// The ONVIF media service (ver10) of a simulated camera: profiles, stream
// addresses, video sources, encoder configurations and OSDs. Its XML pieces
// for video sources and OSDs are the same types in the media2 service,
// which uses them from here.
#pragma once

#include "sim/onvif/OnvifContext.h"
#include "sim/onvif/SoapRequest.h"

#include <optional>
#include <string>

class OnvifMediaService {
public:
    static constexpr const char* kNamespace = "http://www.onvif.org/ver10/media/wsdl";

    static std::optional<std::string> Handle(OnvifContext& context, const SoapRequest& request);

    // Shared with media2: element names without their prefix, which the
    // caller puts around.
    static std::string VideoSourceConfiguration(int channel, int useCount);
    static std::string Osd(const OnvifOsd& osd);
    static std::string Osds(OnvifContext& context, const std::string& element, const std::string& configuration);
    static void SetOsd(OnvifContext& context, pugi::xml_node osd);
    static std::string StreamUri(const OnvifContext& context, int profile);
    // The profile a token names; throws the NoProfile fault when none.
    static int ProfileIndex(const OnvifContext& context, const std::string& token);
    // The encoder a token names; throws NoConfig when none.
    static int EncoderIndex(const OnvifContext& context, const std::string& token);
    // The encoder a configuration element asks for: what it leaves out
    // stays as it is.
    static OnvifEncoder ReadEncoder(pugi::xml_node configuration, OnvifEncoder current);
    // Takes an encoder configuration that passed its checks.
    static void SetEncoder(OnvifContext& context, int index, const OnvifEncoder& encoder);
};
