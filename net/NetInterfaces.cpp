#include "net/NetInterfaces.h"

#include "net/NetAddress.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>

std::string NetInterface::DisplayName() const
{
    return name + " (" + NetAddress::Format(address) + ")";
}

std::vector<NetInterface> NetInterfaces::List()
{
    std::vector<NetInterface> list;
    ifaddrs* all = nullptr;
    if (getifaddrs(&all) != 0)
        return list;
    for (const ifaddrs* it = all; it; it = it->ifa_next) {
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
