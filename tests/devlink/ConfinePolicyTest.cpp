/*
 * Table test for ConfinePolicy. Each case parses a comma-separated list of interface names, single
 * addresses or CIDR networks and checks whether one IPv4 destination is allowed. An empty list
 * allows everything. A list with any unparsable entry allows nothing.
 */
#include "devlink/ConfinePolicy.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

namespace {

in_addr Address(const char* text)
{
    // Zeroed first so the address is defined before inet_pton fills it.
    in_addr a{};
    inet_pton(AF_INET, text, &a);
    return a;
}

} // namespace

TEST(ConfinePolicy, AllowsOnlyListedNetworksAndInterfaces)
{
    struct Case {
        const char* list;
        const char* destination;
        bool allowed;
    } cases[] = {
        {"", "203.0.113.9", true},
        {"lo", "127.0.0.9", true},
        {"lo", "127.255.0.1", true},
        {"lo", "203.0.113.9", false},
        {"127.0.0.0/8", "127.3.2.1", true},
        {"127.0.0.0/8", "128.0.0.1", false},
        {"10.1.2.3", "10.1.2.3", true},
        {"10.1.2.3", "10.1.2.4", false},
        {" lo , 10.9.0.0/16", "10.9.200.1", true},
        {"no-such-interface", "127.0.0.1", false},
        {"10.0.0.0/33", "10.0.0.1", false},     // not understood: nothing allowed
        {"lo,300.1.1.1/8", "127.0.0.1", false}, // not understood: nothing allowed
    };
    // The streamed list and destination name the failing case, since one EXPECT_EQ covers all
    // twelve.
    for (const Case& c : cases)
        EXPECT_EQ(ConfinePolicy::Parse(c.list).Allows(Address(c.destination)), c.allowed)
            << c.list << " -> " << c.destination;
}
