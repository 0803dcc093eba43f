// The ONVIF device service of a simulated camera: identity, services and
// capabilities, time, network, users, reboot and firmware upgrade.
#pragma once

#include "sim/onvif/OnvifContext.h"
#include "sim/onvif/SoapRequest.h"

#include <optional>
#include <string>

class OnvifDeviceService {
public:
    static constexpr const char* kNamespace = "http://www.onvif.org/ver10/device/wsdl";

    // The reply body for one operation; nullopt when the service has none
    // of that name. Throws OnvifFault for a request it refuses.
    static std::optional<std::string> Handle(OnvifContext& context, const SoapRequest& request, int fleetRebootMs);
    // Operations the rules let anyone call.
    static bool IsPreAuth(const std::string& operation);
};
