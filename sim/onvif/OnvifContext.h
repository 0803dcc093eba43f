// What the service handlers of a simulated ONVIF camera work on for one
// request: the camera's fixed facts and fleet configuration, its state
// (held under the camera's lock for the request), its network, clock and
// the effects that wait until the reply has left.
#pragma once

#include "sim/onvif/OnvifConfig.h"
#include "sim/onvif/OnvifState.h"

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

struct OnvifDeviceInfo {
    std::string manufacturer = "Quellmark";
    std::string model;
    std::string serial;
    std::string hardwareId;
    std::string mac;
    std::uint16_t typeCode = 0; // the firmware type list must hold it
};

struct OnvifNet {
    std::string ip;
    std::string mask;
    std::string gateway;
    std::string dns;
    int httpPort = 80;
};

// A SOAP fault a handler answers with.
struct OnvifFault : std::runtime_error {
    OnvifFault(bool fromSender, std::string code, std::string subcode, const std::string& reason)
        : std::runtime_error(reason), sender(fromSender), subcode(std::move(code)), detail(std::move(subcode))
    {
    }
    bool sender;
    std::string subcode; // "ter:InvalidArgVal"
    std::string detail;  // "ter:NoProfile"
};

struct OnvifContext {
    const OnvifConfig& config;
    const OnvifDeviceInfo& info;
    OnvifState& state;
    OnvifNet net;
    std::int64_t now = 0; // the camera's clock as it reports it (Unix seconds)
    bool stateChanged = false;
    // What happens once the reply has left: a reboot, or a move to the
    // address in net.
    enum class Effect { None, Reboot, Move };
    Effect effect = Effect::None;
    // A new one-time firmware upload path ("/onvif/firmware/...").
    std::function<std::string()> newUploadPath;

    // http://IP:PORT, the port as the services advertise it.
    std::string ServiceRoot() const;
    int RebootSeconds(int fleetRebootMs) const;
};

// Token names shared by the media, imaging and streaming sides: each
// channel has a video source and two profiles (main, sub), each profile an
// encoder configuration of its own.
namespace OnvifTokens {
inline std::string Source(int channel)
{
    return "vs" + std::to_string(channel);
}
inline std::string SourceConfig(int channel)
{
    return "vsc" + std::to_string(channel);
}
inline std::string Profile(int profile)
{
    return "profile" + std::to_string(profile);
}
inline std::string Encoder(int profile)
{
    return "venc" + std::to_string(profile);
}
inline std::string StreamPath(int profile)
{
    return "/stream" + std::to_string(profile);
}
// The index a token names, -1 when none of that kind.
int IndexOf(const std::string& token, const std::string& prefix, int count);
} // namespace OnvifTokens
