#include "net/NetAddress.h"
#include "net/NetConfinement.h"

#include <gtest/gtest.h>

namespace {

// Fails the current test on bad text, so that no case quietly runs with address 0.
std::uint32_t Ip(const char* text)
{
    std::uint32_t address = 0;
    EXPECT_TRUE(NetAddress::Parse(text, &address)) << text;
    return address;
}

// The index is 1 for loopback and 2 otherwise, which keeps the two interfaces apart.
NetInterface Interface(const char* name, const char* address, const char* mask, bool loopback = false)
{
    NetInterface i;
    i.name = name;
    i.index = loopback ? 1 : 2;
    i.address = Ip(address);
    i.netmask = Ip(mask);
    i.loopback = loopback;
    return i;
}

const std::vector<NetInterface> kMachine = {Interface("lo", "127.0.0.1", "255.0.0.0", true),
                                            Interface("eth0", "192.0.2.2", "255.255.255.0")};

} // namespace

TEST(NetConfinement, UnsetOrEmptyMeansUnconfined)
{
    // Null, empty and whitespace-only text all behave as no setting.
    for (const char* text : {static_cast<const char*>(nullptr), "", "  "}) {
        const NetConfinement c = NetConfinement::Parse(text);
        EXPECT_FALSE(c.IsConfined());
        EXPECT_TRUE(c.AllowsDestination(Ip("192.0.2.7"), kMachine));
        EXPECT_EQ(c.AllowedInterfaces(kMachine).size(), 2u);
    }
}

TEST(NetConfinement, DestinationsAndInterfaces)
{
    struct Case {
        const char* setting;
        const char* destination;
        bool allowed;
    };
    const Case cases[] = {
        {"lo", "127.0.0.1", true},           {"lo", "127.200.3.4", true},
        {"lo", "192.0.2.7", false},          {"lo", "255.255.255.255", false},
        {"lo", "239.255.255.250", false},    {"127.0.0.0/8", "127.9.9.9", true},
        {"127.0.0.0/8", "128.0.0.1", false}, {"eth0", "192.0.2.200", true},
        {"eth0", "192.0.3.1", false},        {" lo , 10.7.0.0/16 ", "10.7.200.1", true},
        {"10.7.0.0/16", "10.8.0.1", false},  {"10.7.0.9", "10.7.0.9", true},
        {"10.7.0.9", "10.7.0.10", false},    {"lo,10.0.0.0/33", "127.0.0.1", false}, // does not parse: nothing at all
        {"lo,no/where", "127.0.0.1", false}, {"0.0.0.0/0", "8.8.8.8", true},
    };
    for (const Case& c : cases) {
        const NetConfinement confinement = NetConfinement::Parse(c.setting);
        // Even an invalid setting counts as confined, and that is why it refuses everything.
        EXPECT_TRUE(confinement.IsConfined());
        EXPECT_EQ(confinement.AllowsDestination(Ip(c.destination), kMachine), c.allowed)
            << c.setting << " -> " << c.destination;
    }
}

TEST(NetConfinement, OnlyListedInterfacesCarryBroadcasts)
{
    const auto names = [](const std::vector<NetInterface>& list) {
        std::string out;
        for (const NetInterface& i : list)
            out += i.name + " ";
        return out;
    };
    EXPECT_EQ(names(NetConfinement::Parse("lo").AllowedInterfaces(kMachine)), "lo ");
    EXPECT_EQ(names(NetConfinement::Parse("127.0.0.0/8").AllowedInterfaces(kMachine)), "lo ");
    EXPECT_EQ(names(NetConfinement::Parse("192.0.2.0/24").AllowedInterfaces(kMachine)), "eth0 ");
    // An invalid setting yields no interfaces at all and reports itself as not valid.
    EXPECT_EQ(names(NetConfinement::Parse("lo,bad/").AllowedInterfaces(kMachine)), "");
    EXPECT_FALSE(NetConfinement::Parse("lo,bad/").IsValid());
}

TEST(NetConfinement, EnvironmentIsReadEachTime)
{
    // An unset variable is restored as empty text. The second check relies on empty text meaning
    // unconfined.
    const char* saved = std::getenv(NetConfinement::kVariable);
    const std::string keep = saved ? saved : "";
    setenv(NetConfinement::kVariable, "10.1.0.0/16", 1);
    EXPECT_TRUE(NetConfinement::FromEnvironment().AllowsDestination(Ip("10.1.2.3"), kMachine));
    setenv(NetConfinement::kVariable, keep.c_str(), 1);
    EXPECT_FALSE(NetConfinement::FromEnvironment().AllowsDestination(Ip("10.1.2.3"), kMachine));
}

TEST(NetAddress, StrictDottedQuads)
{
    std::uint32_t a = 0;
    EXPECT_TRUE(NetAddress::Parse("1.2.3.4", &a));
    EXPECT_EQ(a, 0x01020304u);
    EXPECT_EQ(NetAddress::Format(a), "1.2.3.4");
    // Text is refused unless it has exactly four decimal parts, each 0 to 255, with no hex
    // notation and no surrounding spaces.
    for (const char* bad : {"", "1.2.3", "1.2.3.4.5", "1.2.3.256", "0x1.2.3.4", " 1.2.3.4", "1.2.3.4 ", "a.b.c.d"})
        EXPECT_FALSE(NetAddress::Parse(bad, &a)) << bad;
}
