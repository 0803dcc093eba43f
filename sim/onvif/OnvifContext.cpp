#include "sim/onvif/OnvifContext.h"

#include <algorithm>

std::string OnvifContext::ServiceRoot() const
{
    // The quirk: the camera names the port its web server had before, as
    // cameras behind a port mapping do.
    const int port = config.wrongServicePort ? net.httpPort + 1 : net.httpPort;
    return "http://" + net.ip + (port == 80 ? "" : ":" + std::to_string(port));
}

int OnvifContext::RebootSeconds(int fleetRebootMs) const
{
    const int ms = config.rebootMs >= 0 ? config.rebootMs : fleetRebootMs;
    return std::max(1, (ms + 999) / 1000);
}

namespace OnvifTokens {

int IndexOf(const std::string& token, const std::string& prefix, int count)
{
    if (token.size() <= prefix.size() || token.compare(0, prefix.size(), prefix) != 0)
        return -1;
    int index = 0;
    for (std::size_t i = prefix.size(); i < token.size(); ++i) {
        if (token[i] < '0' || token[i] > '9' || index > count)
            return -1;
        index = index * 10 + (token[i] - '0');
    }
    return index < count ? index : -1;
}

} // namespace OnvifTokens
