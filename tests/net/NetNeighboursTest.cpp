// The neighbour table as the kernel writes it in /proc/net/arp: complete
// entries only, hardware addresses in capitals.
#include "net/NetAddress.h"
#include "net/NetNeighbours.h"

#include <gtest/gtest.h>

namespace {

// The parse result is ignored, so a text that does not parse gives 0.
std::uint32_t Ip(const char* text)
{
    std::uint32_t address = 0;
    NetAddress::Parse(text, &address);
    return address;
}

} // namespace

TEST(NetNeighbours, ReadsCompleteEntriesOnly)
{
    // The header line is skipped. Flags 0x2 and 0x6 count as complete and 0x0 does not. A
    // five-byte hardware address, a line with nothing after the address, and a line whose address
    // does not parse are all left out. For an address listed twice, the first line wins.
    const NetNeighbours table =
        NetNeighbours::Parse("IP address       HW type     Flags       HW address            Mask     Device\n"
                             "10.71.10.1       0x1         0x2         02:51:4d:00:00:01     *        eth1\n"
                             "10.71.10.2       0x1         0x6         02:51:4d:00:00:02     *        eth1\n"
                             "10.71.10.3       0x1         0x0         00:00:00:00:00:00     *        eth1\n"
                             "10.71.10.4       0x1         0x2         02:51:4d:00:00:04     *        eth1\n"
                             "10.71.10.4       0x1         0x2         02:51:4d:00:00:44     *        eth2\n"
                             "10.71.10.5       0x1         0x2         02:51:4d:00:05        *        eth1\n"
                             "not an address   0x1         0x2         02:51:4d:00:00:06     *        eth1\n"
                             "10.71.10.7\n");
    struct Case {
        const char* ip;
        const char* mac;
    };
    // Find returns the hardware address in capitals, and an empty string for any address without a
    // complete entry.
    const Case cases[] = {
        {"10.71.10.1", "02:51:4D:00:00:01"},
        {"10.71.10.2", "02:51:4D:00:00:02"}, // complete and permanent
        {"10.71.10.3", ""},                  // incomplete
        {"10.71.10.4", "02:51:4D:00:00:04"}, // the first of two
        {"10.71.10.5", ""},                  // no hardware address of six bytes
        {"10.71.10.7", ""},
        {"10.71.10.8", ""}, // absent
    };
    for (const Case& c : cases)
        EXPECT_EQ(table.Find(Ip(c.ip)), c.mac) << c.ip;
    // An empty table answers every lookup with an empty string.
    EXPECT_EQ(NetNeighbours::Parse("").Find(Ip("10.71.10.1")), "");
}
