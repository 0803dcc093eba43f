/*
 * Checks the WS-Discovery side of a simulated device. Each device derives its IPv6 link-local
 * address from its MAC, and XAddrs lists the IPv4 service URL first, adding the link-local URL
 * only when its last argument is true.
 */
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
    // The address follows modified EUI-64. For 00:1A:2B:3C:4D:5E, the first byte 00 gets its 0x02
    // bit flipped to 02, and ff:fe is inserted after the third byte. Leading zeros of each group
    // are then dropped. A first byte of 02 flips to 00, which is why 02:00:00:00:00:00 keeps only
    // ff:fe00:0.
    for (const auto& c : cases)
        EXPECT_EQ(SimWsdService::LinkLocalAddress(c.mac), c.address) << c.mac;
}

TEST(SimWsdService, IPv4AddressComesFirstAndLinkLocalOnlyInTheLab)
{
    SimNetConfig net;
    net.ip = "127.77.3.31";
    net.httpPort = 8000;
    // Port 8000 is written into the URL. In the second call, port 80 is left out, and the
    // bracketed link-local URL appears only because the last argument is true.
    EXPECT_EQ(SimWsdService::XAddrs(net, "02:51:4D:00:00:01", false),
              std::vector<std::string>{"http://127.77.3.31:8000/onvif/device_service"});
    net.ip = "10.71.0.9";
    net.httpPort = 80;
    EXPECT_EQ(SimWsdService::XAddrs(net, "02:51:4D:00:00:01", true),
              (std::vector<std::string>{"http://10.71.0.9/onvif/device_service",
                                        "http://[fe80::51:4dff:fe00:1]/onvif/device_service"}));
}
