// libFuzzer target: the WS-Discovery parser (the library reads ProbeMatches,
// the simulator reads Probes) and the record built from a match.
#include "lanprobe/wire/WsDiscovery.h"

#include <libxml/parser.h>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    xmlInitParser();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    WsdMessage message;
    if (!WsDiscovery::Parse(reinterpret_cast<const char*>(data), size, &message))
        return 0;
    for (const WsdProbeMatch& match : message.matches) {
        DeviceSearchInfo info{};
        match.IsOnvifDevice();
        WsDiscovery::ToDeviceInfo(match, 0x0A000001u, &info);
        WsDiscovery::ScopeValue(match.scopes, "name");
    }
    return 0;
}
