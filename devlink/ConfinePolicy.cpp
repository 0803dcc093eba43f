/*
 * Turns the confinement list into networks and interface names once per process, then checks each
 * destination against them. Parse sorts every entry into a network, an interface name or an
 * invalid mark. Allows tests the networks first and asks the system for current interface
 * addresses only when names remain.
 */
#include "ConfinePolicy.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <ifaddrs.h>
#include <net/if.h>
#include <sstream>

namespace {

// Strips only spaces and tabs at both ends; an entry of nothing else becomes empty, and Parse
// skips it.
std::string Trim(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    const auto last = text.find_last_not_of(" \t");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

bool ParseNetwork(const std::string& text, uint32_t& address, uint32_t& mask)
{
    const auto slash = text.find('/');
    in_addr a{};
    if (inet_pton(AF_INET, text.substr(0, slash).c_str(), &a) != 1)
        return false;
    int bits = 32;
    if (slash != std::string::npos) {
        char* end = nullptr;
        const std::string prefix = text.substr(slash + 1);
        bits = static_cast<int>(std::strtol(prefix.c_str(), &end, 10));
        if (prefix.empty() || *end != 0 || bits < 0 || bits > 32)
            return false;
    }
    mask = bits == 0 ? 0 : ~uint32_t(0) << (32 - bits);
    address = ntohl(a.s_addr) & mask;
    return true;
}

} // namespace

ConfinePolicy ConfinePolicy::Parse(const std::string& list)
{
    ConfinePolicy policy;
    std::stringstream stream(list);
    std::string item;
    while (std::getline(stream, item, ',')) {
        item = Trim(item);
        if (item.empty())
            continue;
        // Any non-empty entry confines, even one that fails to parse; a list of only commas or
        // blanks leaves the policy unconfined.
        policy.m_confined = true;
        Network network;
        // An entry that is neither an address nor a name shorter than IF_NAMESIZE without '/' or
        // '.' marks the whole policy invalid.
        if (ParseNetwork(item, network.address, network.mask))
            policy.m_networks.push_back(network);
        else if (item.size() < IF_NAMESIZE && item.find_first_of("/.") == std::string::npos)
            policy.m_interfaces.push_back(item);
        else
            policy.m_invalid = true;
    }
    return policy;
}

const ConfinePolicy& ConfinePolicy::FromEnvironment()
{
    // The static local is initialised once, thread-safely, on the first call, so later changes to
    // the environment are not seen.
    static const ConfinePolicy policy = [] {
        const char* value = std::getenv("QUELLMARK_CONFINE");
        ConfinePolicy p = Parse(value ? value : "");
        if (p.m_invalid)
            std::fprintf(stderr, "DevLinkSDK: QUELLMARK_CONFINE=%s is not understood; no connection is allowed\n",
                         value);
        return p;
    }();
    return policy;
}

bool ConfinePolicy::Allows(in_addr destination) const
{
    if (!m_confined)
        return true;
    if (m_invalid)
        return false;
    const uint32_t target = ntohl(destination.s_addr);
    for (const Network& n : m_networks)
        if ((target & n.mask) == n.address)
            return true;
    if (m_interfaces.empty())
        return false;
    // A named interface allows the networks its IPv4 addresses are on now.
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return false;
    bool allowed = false;
    for (ifaddrs* i = list; i && !allowed; i = i->ifa_next) {
        if (!i->ifa_addr || !i->ifa_netmask || i->ifa_addr->sa_family != AF_INET)
            continue;
        bool named = false;
        for (const std::string& name : m_interfaces)
            named = named || name == i->ifa_name;
        const uint32_t address = ntohl(reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr);
        const uint32_t mask = ntohl(reinterpret_cast<sockaddr_in*>(i->ifa_netmask)->sin_addr.s_addr);
        allowed = named && (target & mask) == (address & mask);
    }
    freeifaddrs(list);
    return allowed;
}
