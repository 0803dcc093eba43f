#pragma once

#include "sim/devsim/SimDeviceTypes.h"

#include <string>

// The forms the simulator accepts for a device's network settings and lab
// placement, whether they come from the fleet file, a state file or a
// command: in the lab they become arguments of "ip", run as root.
class SimNetCheck {
public:
    // ip and a contiguous mask as dotted quads; gateway and dns empty or
    // dotted quads. False with the reason in error.
    static bool Addresses(const SimNetConfig& net, std::string* error);
    // netns empty or a plain name (SimNamespace::IsPlainName); interface
    // empty or a name the kernel accepts. False with the reason in error.
    static bool Placement(const SimPlacement& placement, std::string* error);
    // The prefix length of a contiguous dotted mask; -1 for anything else.
    static int PrefixLength(const std::string& mask);
};
