/*
 * Turns the confinement variable's text into listed interface names and masked networks, then
 * answers questions per interface or per destination. Parse splits the text on commas and tries
 * each trimmed item first as a network, then as an interface name. On the first bad item it clears
 * both lists but stays confined, so every Allows call then answers false. The single-argument
 * AllowsDestination reads the machine's interfaces afresh on each call when confined.
 */
#include "net/NetConfinement.h"

#include "net/NetAddress.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <iterator>

namespace {

// Trims only spaces and tabs; all-blank text gives an empty string.
std::string Trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Digits, dots and '/' only: meant as a network, never as a name.
bool LooksLikeNetwork(const std::string& token)
{
    return std::all_of(token.begin(), token.end(),
                       [](char c) { return std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '/'; });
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
    const char* text = std::getenv(kVariable);
    NetConfinement result = Parse(text);
    // When the variable is unset, Parse returns a valid result, so this message never prints a
    // null text.
    if (!result.IsValid())
        std::fprintf(stderr, "%s=\"%s\" does not parse (%s): nothing will be sent\n", kVariable, text,
                     result.m_error.c_str());
    return result;
}

NetConfinement NetConfinement::Parse(const char* text)
{
    NetConfinement result;
    // Unset or blank text means no confinement and no error.
    if (!text || Trim(text).empty())
        return result;
    result.m_confined = true;
    const std::string list = text;
    // begin may equal the size, so a trailing comma yields one more, empty item, and "lo," fails
    // as "an empty item". The loop stops at the first error.
    for (size_t begin = 0, end = 0; result.m_error.empty() && begin <= list.size(); begin = end + 1) {
        end = std::min(list.find(',', begin), list.size());
        const std::string token = Trim(list.substr(begin, end - begin));
        Network network{};
        if (token.empty())
            result.m_error = "an empty item";
        else if (ParseNetwork(token, &network.address, &network.mask))
            result.m_networks.push_back(network);
        else if (!LooksLikeNetwork(token) && NetInterfaces::IsValidName(token))
            result.m_names.push_back(token);
        else
            result.m_error = "\"" + token + "\" is neither an IPv4 network nor an interface name";
    }
    // Fail closed: the result stays confined, but with both lists empty no interface or
    // destination passes.
    if (!result.m_error.empty()) {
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

// Unicast passes when it lies inside a listed network, or on the subnet of an interface listed by
// name. An interface allowed only through its address does not open its subnet.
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
    // The machine's interfaces are listed only when confined.
    return !m_confined || AllowsDestination(destination, NetInterfaces::List());
}

std::vector<NetInterface> NetConfinement::AllowedInterfaces(const std::vector<NetInterface>& interfaces) const
{
    std::vector<NetInterface> allowed;
    // Keeps the input order; when unconfined, every interface is returned.
    std::copy_if(interfaces.begin(), interfaces.end(), std::back_inserter(allowed),
                 [&](const NetInterface& interface) { return AllowsInterface(interface); });
    return allowed;
}
