#include "net/NetNeighbours.h"

#include "net/NetAddress.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

std::string NetNeighbours::Lookup(std::uint32_t address)
{
    constexpr unsigned kComplete = 0x2; // ATF_COM
    std::ifstream table("/proc/net/arp");
    std::string line;
    std::getline(table, line); // column titles
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string ip, hwType, flags, mac;
        if (!(fields >> ip >> hwType >> flags >> mac))
            continue;
        std::uint32_t entry = 0;
        if (!NetAddress::Parse(ip, &entry) || entry != address)
            continue;
        if ((std::strtoul(flags.c_str(), nullptr, 16) & kComplete) == 0 || mac.size() != 17)
            return {};
        for (char& c : mac)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return mac;
    }
    return {};
}
