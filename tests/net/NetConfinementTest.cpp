/*
 * Pins the confinement rule against a fixed machine of three interfaces. It covers how a setting
 * of interface names, prefix-form networks and single addresses is parsed, and which destinations
 * and broadcast interfaces it allows. A setting that fails to parse must be invalid, carry an
 * error and allow nothing. It also checks that FromEnvironment reads the variable on every call,
 * the rules for interface names, and the strict dotted-quad parser the rest relies on.
 */
#include "net/NetAddress.h"
#include "net/NetConfinement.h"

#include <gtest/gtest.h>

namespace {

// Unlike the other helpers of this name, a literal that does not parse fails the test here, so a
// typo in a table cannot pass silently as 0.
std::uint32_t Ip(const char* text)
{
    std::uint32_t address = 0;
    EXPECT_TRUE(NetAddress::Parse(text, &address)) << text;
    return address;
}

// Loopback gets index 1 and any other interface index 2, so the index alone does not tell eth0
// from eth0.100.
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
                                            Interface("eth0", "192.0.2.2", "255.255.255.0"),
                                            Interface("eth0.100", "198.51.100.2", "255.255.255.0")};

} // namespace

// The one rule of both device libraries: what a setting allows, and that a
// setting that does not parse allows nothing (never everything).
TEST(NetConfinement, SettingsAndDestinations)
{
    struct Case {
        const char* setting;
        const char* destination;
        bool allowed;
        bool valid;
    };
    const Case cases[] = {
        {nullptr, "192.0.2.7", true, true}, // unset: not confined
        {"", "203.0.113.9", true, true},
        {"  ", "203.0.113.9", true, true},
        {"lo", "127.0.0.1", true, true},
        {"lo", "127.200.3.4", true, true},
        {"lo", "192.0.2.7", false, true},
        {"lo", "255.255.255.255", false, true},
        {"lo", "239.255.255.250", false, true},
        {"127.0.0.0/8", "127.9.9.9", true, true},
        {"127.0.0.0/8", "128.0.0.1", false, true},
        {"eth0", "192.0.2.200", true, true},
        {"eth0", "192.0.3.1", false, true},
        {"eth0.100", "198.51.100.9", true, true}, // a VLAN interface
        {"eth0.100", "192.0.2.200", false, true},
        {"no-such-card", "127.0.0.1", false, true},
        {"fifteen-bytes-x", "127.0.0.1", false, true},
        {"9lan", "127.0.0.1", false, true},
        {" lo , 10.7.0.0/16 ", "10.7.200.1", true, true},
        {"10.7.0.0/16", "10.8.0.1", false, true},
        {"10.7.0.9", "10.7.0.9", true, true},
        {"10.7.0.9", "10.7.0.10", false, true},
        {"0.0.0.0/0", "8.8.8.8", true, true},
        // Does not parse: nothing at all.
        {",", "127.0.0.1", false, false},
        {"lo,", "127.0.0.1", false, false},
        {"lo,,eth0", "127.0.0.1", false, false},
        {"127.0.0.0/+8", "127.0.0.1", false, false},
        {"lo,10.0.0.0/33", "127.0.0.1", false, false},
        {"lo,300.1.1.1/8", "127.0.0.1", false, false},
        {"lo,10.0.0.256", "127.0.0.1", false, false},
        {"lo,no/where", "127.0.0.1", false, false},
        {"lo,eth0:1", "127.0.0.1", false, false},
        {"lo,sixteen-bytes-xx", "127.0.0.1", false, false},
        {"lo,et h0", "127.0.0.1", false, false},
        {"lo,..", "127.0.0.1", false, false},
    };
    // A null setting is printed as (unset). Validity and an empty Error() must agree, and an
    // invalid setting must also leave no interface to broadcast on.
    for (const Case& c : cases) {
        const std::string setting = c.setting ? c.setting : "(unset)";
        const NetConfinement confinement = NetConfinement::Parse(c.setting);
        EXPECT_EQ(confinement.IsValid(), c.valid) << setting;
        EXPECT_EQ(confinement.Error().empty(), c.valid) << setting;
        EXPECT_EQ(confinement.AllowsDestination(Ip(c.destination), kMachine), c.allowed)
            << setting << " -> " << c.destination;
        if (!c.valid) {
            EXPECT_TRUE(confinement.AllowedInterfaces(kMachine).empty()) << setting;
        }
    }
}

TEST(NetConfinement, OnlyListedInterfacesCarryBroadcasts)
{
    // Each name is followed by a space, so the order of the list is checked as well as its
    // members.
    const auto names = [](const std::vector<NetInterface>& list) {
        std::string out;
        for (const NetInterface& i : list)
            out += i.name + " ";
        return out;
    };
    EXPECT_EQ(names(NetConfinement::Parse(nullptr).AllowedInterfaces(kMachine)), "lo eth0 eth0.100 ");
    EXPECT_EQ(names(NetConfinement::Parse("lo").AllowedInterfaces(kMachine)), "lo ");
    EXPECT_EQ(names(NetConfinement::Parse("eth0.100").AllowedInterfaces(kMachine)), "eth0.100 ");
    EXPECT_EQ(names(NetConfinement::Parse("127.0.0.0/8").AllowedInterfaces(kMachine)), "lo ");
    EXPECT_EQ(names(NetConfinement::Parse("192.0.2.0/24").AllowedInterfaces(kMachine)), "eth0 ");
}

TEST(NetConfinement, EnvironmentIsReadEachTime)
{
    // The current value is kept so it can be put back after the test.
    const char* saved = std::getenv(NetConfinement::kVariable);
    const std::string keep = saved ? saved : "";
    setenv(NetConfinement::kVariable, "10.1.0.0/16", 1);
    EXPECT_TRUE(NetConfinement::FromEnvironment().AllowsDestination(Ip("10.1.2.3"), kMachine));
    // An invalid value must deny even loopback and report the quoted value on stderr.
    setenv(NetConfinement::kVariable, "127.0.0.0/+8", 1);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(NetConfinement::FromEnvironment().AllowsDestination(Ip("127.0.0.1"), kMachine));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("\"127.0.0.0/+8\" is neither"), std::string::npos);
    setenv(NetConfinement::kVariable, keep.c_str(), 1);
    EXPECT_FALSE(NetConfinement::FromEnvironment().AllowsDestination(Ip("10.1.2.3"), kMachine));
}

TEST(NetInterfaces, NamesByTheKernelsRules)
{
    // Names up to 15 bytes are accepted, including ones that start with a digit or contain a dot,
    // dash, underscore or @.
    for (const char* good : {"lo", "eth0", "eth0.100", "br-lab_1", "9lan", "fifteen-bytes-x", "wlp0s20f3", "veth@x"})
        EXPECT_TRUE(NetInterfaces::IsValidName(good)) << good;
    // Refused: empty, . and .., 16 bytes, a slash, a colon, whitespace or a non-ASCII byte. The
    // literal is split after \xa0 so that the 0 is not read as part of the hex escape.
    for (const char* bad : {"", ".", "..", "sixteen-bytes-xx", "a/b", "../x", "eth0:1", "et h0", "eth0\n", "\teth0",
                            "eth\xa0"
                            "0"})
        EXPECT_FALSE(NetInterfaces::IsValidName(bad)) << bad;
}

TEST(NetAddress, StrictDottedQuads)
{
    std::uint32_t a = 0;
    EXPECT_TRUE(NetAddress::Parse("1.2.3.4", &a));
    EXPECT_EQ(a, 0x01020304u);
    EXPECT_EQ(NetAddress::Format(a), "1.2.3.4");
    for (const char* bad : {"", "1.2.3", "1.2.3.4.5", "1.2.3.256", "0x1.2.3.4", " 1.2.3.4", "1.2.3.4 ", "a.b.c.d"})
        EXPECT_FALSE(NetAddress::Parse(bad, &a)) << bad;
}
