/*
 * Reads the two ports from environment variables, falling back to the defaults when a variable is
 * unset, empty or not a valid port.
 */
#include "lanprobe/wire/WireProtocol.h"

#include <cstdlib>

namespace {

std::uint16_t PortFromEnvironment(const char* name, std::uint16_t fallback)
{
    const char* text = std::getenv(name);
    if (!text || !*text)
        return fallback;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    // Only a whole decimal number in 1..65535 is used; "0", "70000" or "80x" give the fallback.
    return (*end == '\0' && value > 0 && value <= 65535) ? static_cast<std::uint16_t>(value) : fallback;
}

} // namespace

std::uint16_t WireProtocol::DiscoveryPort()
{
    return PortFromEnvironment("QUELLMARK_LANPROBE_PORT", kDefaultPort);
}

std::uint16_t WireProtocol::WsdPort()
{
    return PortFromEnvironment("QUELLMARK_WSD_PORT", kDefaultWsdPort);
}
