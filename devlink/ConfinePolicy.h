// Where the library may connect to. QUELLMARK_CONFINE holds a comma-separated
// list of interface names ("lo") and IPv4 networks ("127.0.0.0/8", or one
// address); when it is set, a destination outside all of them is refused.
// An entry that cannot be understood refuses everything: better no traffic
// than traffic where it must not go.
#pragma once

#include <netinet/in.h>

#include <string>
#include <vector>

class ConfinePolicy {
public:
    // The policy of the environment, read once.
    static const ConfinePolicy& FromEnvironment();
    // A policy from a list text; empty: no confinement.
    static ConfinePolicy Parse(const std::string& list);

    bool Allows(in_addr destination) const;
    bool Confined() const { return m_confined; }

private:
    struct Network {
        uint32_t address = 0; // host order
        uint32_t mask = 0;
    };
    bool m_confined = false;
    bool m_invalid = false;
    std::vector<Network> m_networks;
    std::vector<std::string> m_interfaces;
};
