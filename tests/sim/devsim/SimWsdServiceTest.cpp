#include "sim/devsim/SimWsdService.h"

#include <gtest/gtest.h>

// Each device answers WS-Discovery with the link-local address its MAC
// gives (modified EUI-64), so no two devices share one.
TEST(SimWsdService, LinkLocalAddressComesFromTheMac)
{
    const struct {
        const char* mac;
        const char* address;
    } cases[] = {
        {"02:51:4D:00:00:01", "fe80::51:4dff:fe00:1"},      {"02:51:4D:00:00:02", "fe80::51:4dff:fe00:2"},
        {"00:1A:2B:3C:4D:5E", "fe80::21a:2bff:fe3c:4d5e"},  {"02:00:00:00:00:00", "fe80::ff:fe00:0"},
        {"fe:ff:ff:ff:ff:ff", "fe80::fcff:ffff:feff:ffff"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SimWsdService::LinkLocalAddress(c.mac), c.address) << c.mac;
}
