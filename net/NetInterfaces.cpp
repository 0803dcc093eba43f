/*
 * Enumerates the machine's IPv4 addresses through getifaddrs into host-order NetInterface records,
 * and checks interface names against the kernel's rules.
 */
#include "net/NetInterfaces.h"

#include "net/NetAddress.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>

#include <algorithm>

std::string NetInterface::DisplayName() const
{
    return name + " (" + NetAddress::Format(address) + ")";
}

std::vector<NetInterface> NetInterfaces::List()
{
    std::vector<NetInterface> list;
    ifaddrs* all = nullptr;
    // If getifaddrs fails, the result is simply an empty list.
    if (getifaddrs(&all) != 0)
        return list;
    for (const ifaddrs* it = all; it; it = it->ifa_next) {
        // Skips non-IPv4 entries, interfaces that are down, and entries without a netmask. An
        // interface with several addresses yields one entry per address.
        if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET || !(it->ifa_flags & IFF_UP) || !it->ifa_netmask)
            continue;
        NetInterface entry;
        entry.name = it->ifa_name;
        entry.index = if_nametoindex(it->ifa_name);
        entry.address = ntohl(reinterpret_cast<const sockaddr_in*>(it->ifa_addr)->sin_addr.s_addr);
        entry.netmask = ntohl(reinterpret_cast<const sockaddr_in*>(it->ifa_netmask)->sin_addr.s_addr);
        entry.loopback = (it->ifa_flags & IFF_LOOPBACK) != 0;
        entry.multicast = (it->ifa_flags & IFF_MULTICAST) != 0;
        list.push_back(entry);
    }
    freeifaddrs(all);
    return list;
}

bool NetInterfaces::IsValidName(const std::string& name)
{
    // IF_NAMESIZE counts the terminating NUL, which leaves at most 15 bytes for the name.
    if (name.empty() || name.size() >= IF_NAMESIZE || name == "." || name == "..")
        return false;
    // The kernel's own test: its white space is ASCII's and the Latin-1
    // no-break space.
    return std::none_of(name.begin(), name.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return c == '\0' || c == '/' || c == ':' || c == ' ' || (byte >= '\t' && byte <= '\r') || byte == 0xA0;
    });
}
