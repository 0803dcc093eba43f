// The ONVIF media2 service (ver20) of a simulated camera: profiles with
// their configurations, stream addresses and H.264 or H.265 encoders.
#pragma once

#include "sim/onvif/OnvifContext.h"
#include "sim/onvif/SoapRequest.h"

#include <optional>
#include <string>

class OnvifMedia2Service {
public:
    static constexpr const char* kNamespace = "http://www.onvif.org/ver20/media/wsdl";

    static std::optional<std::string> Handle(OnvifContext& context, const SoapRequest& request);
};
