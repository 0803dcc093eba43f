#include "net/NetConfinement.h"

#include "net/NetAddress.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <sstream>

namespace {

std::string Trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

bool IsInterfaceName(const std::string& token)
{
    // Linux interface names: at most 15 bytes, no '/', no blank.
    return !token.empty() && token.size() <= 15 && std::isalpha(static_cast<unsigned char>(token[0])) &&
           std::all_of(token.begin(), token.end(), [](char c) {
               return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.' || c == '@';
           });
}

bool ParseNetwork(const std::string& token, std::uint32_t* address, std::uint32_t* mask)
{
    const size_t slash = token.find('/');
    int prefix = 32;
    if (slash != std::string::npos) {
        const std::string bits = token.substr(slash + 1);
        if (bits.empty() || bits.size() > 2 || !std::all_of(bits.begin(), bits.end(), ::isdigit))
            return false;
        prefix = std::atoi(bits.c_str());
        if (prefix > 32)
            return false;
    }
    if (!NetAddress::Parse(token.substr(0, slash), address))
        return false;
    *mask = prefix == 0 ? 0 : ~0u << (32 - prefix);
    *address &= *mask;
    return true;
}

} // namespace

NetConfinement NetConfinement::FromEnvironment()
{
    return Parse(std::getenv(kVariable));
}

NetConfinement NetConfinement::Parse(const char* text)
{
    NetConfinement result;
    if (!text || Trim(text).empty())
        return result;
    result.m_confined = true;
    std::istringstream in(text);
    for (std::string token; std::getline(in, token, ',');) {
        token = Trim(token);
        Network network{};
        if (token.empty())
            continue;
        if (ParseNetwork(token, &network.address, &network.mask))
            result.m_networks.push_back(network);
        else if (IsInterfaceName(token))
            result.m_names.push_back(token);
        else
            result.m_valid = false;
    }
    if (!result.m_valid) {
        std::fprintf(stderr, "%s=\"%s\" does not parse: nothing will be sent\n", kVariable, text);
        result.m_names.clear();
        result.m_networks.clear();
    }
    return result;
}

bool NetConfinement::InListedNetwork(std::uint32_t address) const
{
    return std::any_of(m_networks.begin(), m_networks.end(),
                       [&](const Network& n) { return (address & n.mask) == n.address; });
}

bool NetConfinement::AllowsInterface(const NetInterface& interface) const
{
    if (!m_confined)
        return true;
    return std::find(m_names.begin(), m_names.end(), interface.name) != m_names.end() ||
           InListedNetwork(interface.address);
}

bool NetConfinement::AllowsDestination(std::uint32_t destination, const std::vector<NetInterface>& interfaces) const
{
    if (!m_confined)
        return true;
    if (destination == NetAddress::kLimitedBroadcast || NetAddress::IsMulticast(destination))
        return false; // only out of a chosen interface, never by route
    if (InListedNetwork(destination))
        return true;
    return std::any_of(interfaces.begin(), interfaces.end(), [&](const NetInterface& interface) {
        return std::find(m_names.begin(), m_names.end(), interface.name) != m_names.end() &&
               interface.OnLink(destination);
    });
}

bool NetConfinement::AllowsDestination(std::uint32_t destination) const
{
    return !m_confined || AllowsDestination(destination, NetInterfaces::List());
}

std::vector<NetInterface> NetConfinement::AllowedInterfaces(const std::vector<NetInterface>& interfaces) const
{
    std::vector<NetInterface> allowed;
    std::copy_if(interfaces.begin(), interfaces.end(), std::back_inserter(allowed),
                 [&](const NetInterface& interface) { return AllowsInterface(interface); });
    return allowed;
}
