#pragma once

#include "net/NetInterfaces.h"

#include <cstdint>
#include <string>
#include <vector>

// Where the device libraries may send, from the environment variable
// QUELLMARK_CONFINE: a comma-separated list of interface names ("lo",
// "eth0.100": any name the kernel accepts) and IPv4 networks
// ("127.0.0.0/8", "10.1.2.3" for one host); an item of digits, dots and a
// '/' is always read as a network. Unset or blank: no confinement. A value
// that does not parse (an empty item, a bad network, a name the kernel
// refuses) confines to nothing at all (fail closed), so a typo never opens
// the real network.
//
// With confinement, a packet may go to a destination only when it lies in
// a listed network or on the subnet of a listed interface, and a broadcast
// or multicast only out of an interface that is listed by name or whose
// address lies in a listed network. Used by both device libraries (read
// when each starts), the ARP probe of the application and the simulator.
class NetConfinement {
public:
    static constexpr const char* kVariable = "QUELLMARK_CONFINE";

    // Reads the variable now (tests change it between cases); a value that
    // does not parse is reported on stderr with the reason.
    static NetConfinement FromEnvironment();
    static NetConfinement Parse(const char* text);

    bool IsConfined() const { return m_confined; }
    bool IsValid() const { return m_error.empty(); }
    // Why the value does not parse; empty when it does.
    const std::string& Error() const { return m_error; }

    bool AllowsInterface(const NetInterface& interface) const;
    // Unicast destination, judged against the given local interfaces.
    bool AllowsDestination(std::uint32_t destination, const std::vector<NetInterface>& interfaces) const;
    // The same against the machine's current interfaces.
    bool AllowsDestination(std::uint32_t destination) const;
    // The interfaces of the list that may carry broadcast and multicast.
    std::vector<NetInterface> AllowedInterfaces(const std::vector<NetInterface>& interfaces) const;

private:
    struct Network {
        std::uint32_t address;
        std::uint32_t mask;
    };
    bool InListedNetwork(std::uint32_t address) const;

    bool m_confined = false;
    std::string m_error;
    std::vector<std::string> m_names;
    std::vector<Network> m_networks;
};
