// The ONVIF imaging service (ver20) of a simulated camera: brightness,
// contrast, colour saturation and sharpness of each video source, which the
// picture of its streams follows.
#pragma once

#include "sim/onvif/OnvifContext.h"
#include "sim/onvif/SoapRequest.h"

#include <optional>
#include <string>

class OnvifImagingService {
public:
    static constexpr const char* kNamespace = "http://www.onvif.org/ver20/imaging/wsdl";

    static std::optional<std::string> Handle(OnvifContext& context, const SoapRequest& request);
};
