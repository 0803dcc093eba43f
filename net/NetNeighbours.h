#pragma once

#include <cstdint>
#include <string>

// The kernel's IPv4 neighbour (ARP) table.
class NetNeighbours {
public:
    // The hardware address the table holds for the address as
    // "AA:BB:CC:DD:EE:FF", or empty when there is no complete entry.
    static std::string Lookup(std::uint32_t address);
};
