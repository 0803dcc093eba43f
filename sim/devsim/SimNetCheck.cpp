/*
 * Validates a device's network settings and lab placement, reporting the first bad field as text
 * in error. Addresses checks the IP with NetAddress::Parse, the mask through PrefixLength, and the
 * optional gateway and DNS with NetAddress::Parse. Placement checks the namespace name through
 * SimNamespace and the interface name through NetInterfaces.
 */
#include "sim/devsim/SimNetCheck.h"

#include "net/NetAddress.h"
#include "net/NetInterfaces.h"
#include "sim/devsim/SimNamespace.h"

#include <bit>
#include <cstdint>

namespace {

bool IsDottedQuad(const std::string& text)
{
    std::uint32_t address = 0;
    return NetAddress::Parse(text, &address);
}

} // namespace

bool SimNetCheck::Addresses(const SimNetConfig& net, std::string* error)
{
    // Writes the message and yields false, so each check can return in one line; error must not be
    // null.
    const auto bad = [error](const char* field, const std::string& value) {
        *error = std::string("invalid ") + field + " \"" + value + "\"";
        return false;
    };
    if (!IsDottedQuad(net.ip))
        return bad("IP", net.ip);
    if (PrefixLength(net.mask) < 0)
        return bad("mask", net.mask);
    // An empty gateway or DNS means none and passes.
    if (!net.gateway.empty() && !IsDottedQuad(net.gateway))
        return bad("gateway", net.gateway);
    if (!net.dns.empty() && !IsDottedQuad(net.dns))
        return bad("DNS", net.dns);
    return true;
}

bool SimNetCheck::Placement(const SimPlacement& placement, std::string* error)
{
    // Only the first failing field is reported; the namespace is checked before the interface.
    if (!placement.netns.empty() && !SimNamespace::IsPlainName(placement.netns))
        *error = "namespace \"" + placement.netns + "\" is not a plain name";
    else if (!placement.interface.empty() && !NetInterfaces::IsValidName(placement.interface))
        *error = "invalid interface name \"" + placement.interface + "\"";
    else
        return true;
    return false;
}

int SimNetCheck::PrefixLength(const std::string& mask)
{
    std::uint32_t bits = 0;
    if (!NetAddress::Parse(mask, &bits))
        return -1;
    const int length = std::countl_one(bits);
    return length == std::popcount(bits) ? length : -1;
}
