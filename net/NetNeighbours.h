#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

// The kernel's IPv4 neighbour (ARP) table, read at one moment.
class NetNeighbours {
public:
    // The table as the kernel holds it now (complete entries only).
    static NetNeighbours Read();
    // The same from the text of /proc/net/arp.
    static NetNeighbours Parse(std::string_view text);

    // The hardware address the kernel holds now for the address as
    // "AA:BB:CC:DD:EE:FF", or empty when there is no complete entry.
    static std::string Lookup(std::uint32_t address) { return Read().Find(address); }

    // The hardware address of the address in this reading, or empty.
    std::string Find(std::uint32_t address) const;

private:
    std::unordered_map<std::uint32_t, std::string> m_macs;
};
