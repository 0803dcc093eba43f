#pragma once

#include <cstdint>
#include <string>

struct NetInterface;

// The discovery side's answer to "is this address in use", which the
// application asks before it gives a device an address. Asks the local link
// whether a host holds an IPv4 address, on the interface whose subnet holds
// the address, and sends nothing beyond that link (nor anywhere
// QUELLMARK_CONFINE forbids). On an Ethernet-like link
// it sends one ARP request; without the privilege for that it lets the
// kernel resolve the neighbour instead. On loopback, where there is no
// ARP, it asks the address itself with the discovery protocol's WhoHas,
// which the simulated devices of the loopback demo answer. An address of
// this machine is always in use.
class WireAddressProbe {
public:
    static bool IsInUse(const std::string& address, int timeoutMs = 1000);

private:
    static bool AskLink(const NetInterface& link, std::uint32_t target, int timeoutMs);
    static bool AskKernel(std::uint32_t target, int timeoutMs);
    static bool AskLoopback(std::uint32_t target, int timeoutMs);
};
