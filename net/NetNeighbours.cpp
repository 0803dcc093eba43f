/*
 * Reads the kernel's ARP table from /proc/net/arp into a map from host-order IPv4 address to
 * upper-case MAC text, which Find and Lookup query.
 */
#include "net/NetNeighbours.h"

#include "net/NetAddress.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

NetNeighbours NetNeighbours::Read()
{
    // A file that cannot be read gives empty text and so an empty table.
    std::ifstream file("/proc/net/arp");
    return Parse(std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()));
}

NetNeighbours NetNeighbours::Parse(std::string_view text)
{
    constexpr unsigned kComplete = 0x2; // ATF_COM
    NetNeighbours table;
    std::istringstream lines{std::string(text)};
    std::string line;
    std::getline(lines, line); // column titles
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string ip, hwType, flags, mac;
        std::uint32_t address = 0;
        // Reads the IP, hardware type, hex flags and MAC columns. Lines with a bad address,
        // without the complete flag, or without a 17-character MAC are skipped.
        if (!(fields >> ip >> hwType >> flags >> mac) || !NetAddress::Parse(ip, &address) ||
            (std::strtoul(flags.c_str(), nullptr, 16) & kComplete) == 0 || mac.size() != 17)
            continue;
        for (char& c : mac)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // emplace keeps the first line when an address repeats.
        table.m_macs.emplace(address, mac);
    }
    return table;
}

std::string NetNeighbours::Find(std::uint32_t address) const
{
    const auto entry = m_macs.find(address);
    return entry == m_macs.end() ? std::string() : entry->second;
}
