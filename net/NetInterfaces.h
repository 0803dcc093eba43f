#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One IPv4 address of a local network interface that is up.
struct NetInterface {
    std::string name; // "eth0", "lo"
    unsigned index = 0;
    std::uint32_t address = 0; // host byte order
    std::uint32_t netmask = 0;
    bool loopback = false;
    bool multicast = false;

    std::uint32_t Network() const { return address & netmask; }
    std::uint32_t Broadcast() const { return address | ~netmask; }
    bool OnLink(std::uint32_t destination) const { return (destination & netmask) == Network(); }
    // "eth0 (192.168.1.5)": how the interface is shown to the user.
    std::string DisplayName() const;
};

// The machine's IPv4 interfaces that are up, one entry per address, in the
// order the system lists them.
class NetInterfaces {
public:
    static std::vector<NetInterface> List();
    // A name the kernel accepts for an interface: 1 to 15 bytes, not "."
    // or "..", without '/', ':' or white space ("eth0.100", "br-lab").
    static bool IsValidName(const std::string& name);
};
