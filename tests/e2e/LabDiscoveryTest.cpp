// End to end in the network lab: the real library in the app namespace
// with two cards, devsim's devices on two segments and behind a router.
#include "LabFixture.h"

#include "common/CommonFun.h"
#include "lanprobe/wire/WireProtocol.h"

namespace {

size_t CountIn(const std::vector<DeviceRecord>& records, const char* prefix)
{
    size_t n = 0;
    for (const DeviceRecord& r : records)
        n += std::string(r.info.ip).rfind(prefix, 0) == 0;
    return n;
}

// Returns whether IsAddressInUse reports the address as taken. The tests read true as an address
// that answers ARP.
bool InUse(const std::string& ip)
{
    return IsAddressInUse(QString::fromStdString(ip));
}

DeviceNetConfigBlock ConfigBlock(const std::string& mac, const std::string& ip, const char* password)
{
    // The block starts zeroed, so the copied texts, which have no terminator of their own, end in
    // zero as long as they are shorter than their fields.
    DeviceNetConfigBlock block{};
    std::memcpy(block.mac, mac.data(), mac.size());
    std::memcpy(block.ip, ip.data(), ip.size());
    // The mask and gateway are fixed to the lab's /16 on segment A.
    std::memcpy(block.mask, "255.255.0.0", 11);
    std::memcpy(block.gateway, "10.71.0.1", 9);
    std::memcpy(block.password, password, std::strlen(password));
    return block;
}

// The IPv4 addresses with prefix on a device's interface, "a/p b/q ".
std::string InterfaceAddresses(const LabDevice& device)
{
    std::string text;
    // The output is read from the device's own network namespace, one line per address.
    ProcessRunner::Run({"ip", "-n", device.netns, "-4", "-o", "addr", "show", "dev", device.interface}, &text);
    std::istringstream lines(text);
    std::string addresses;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        for (std::string field; fields >> field;) {
            if (field == "inet" && fields >> field)
                addresses += field + " ";
        }
    }
    return addresses;
}

} // namespace

class LabDiscovery : public LabFixture {};

TEST_F(LabDiscovery, BroadcastReachesBothCardsButNotBeyondTheRouter)
{
    StartLab(Fleet(Entries(m_devices)));
    ASSERT_TRUE(SearchUntil([](const auto& r) { return r.size() == 9; })) << Registry().size();
    // The predicate is never true, so this only waits 300 ms. Late or duplicate answers then show
    // up in the count that follows.
    WaitFor([] { return false; }, 300);
    const auto records = Registry();
    EXPECT_EQ(records.size(), 9u);
    EXPECT_EQ(CountIn(records, "10.71."), 6u);
    EXPECT_EQ(CountIn(records, "10.72."), 3u);
    EXPECT_EQ(CountIn(records, "10.73."), 0u);
    for (const DeviceRecord& r : records)
        EXPECT_EQ(r.conflictState, 0);
}

TEST_F(LabDiscovery, NetworkCardChoiceDecidesWhereProbesGo)
{
    StartLab(Fleet(Entries(m_devices)));
    // Each card is listed with its name and address. Index 2 gives null, because there are only
    // two cards.
    ASSERT_STREQ(LanProbe().GetNetInterface(0), "eth1 (10.71.0.2)");
    ASSERT_STREQ(LanProbe().GetNetInterface(1), "eth2 (10.72.0.2)");
    EXPECT_EQ(LanProbe().GetNetInterface(2), nullptr);
    struct Case {
        int index;
        size_t inA, inB;
    };
    // Index 0 reaches only segment A, index 1 only segment B, and -1 reaches both.
    for (const Case c : {Case{0, 6, 0}, Case{1, 0, 3}, Case{-1, 6, 3}}) {
        LanProbe().SetNetInterface(c.index);
        // Purges between the cases, so records from the previous card choice do not count.
        Purge();
        ASSERT_TRUE(SearchUntil([&](const auto& r) { return r.size() == c.inA + c.inB; })) << c.index;
        WaitFor([] { return false; }, 300);
        EXPECT_EQ(CountIn(Registry(), "10.71."), c.inA) << c.index;
        EXPECT_EQ(CountIn(Registry(), "10.72."), c.inB) << c.index;
    }
}

TEST_F(LabDiscovery, CrossSegmentRangeSearchesBehindTheRouter)
{
    StartLab(Fleet(Entries(m_devices)));
    CrossSegmentRange range{0, 1, 1, 73, 10, 10}; // 10.73.1.1 .. 10.73.1.9
    DiscoveryEngine::Instance().SetCrossSegmentRange(&range);
    ASSERT_TRUE(WaitFor(
        [] {
            // The search tick is driven by hand inside the poll, so each check follows a fresh
            // round of probes.
            DiscoveryEngine::Instance().SearchTick();
            return CountIn(Registry(), "10.73.1.") == 3;
        },
        4000));
    EXPECT_EQ(LanProbe().SeekSpecificSer("10.73.1.2"), 1);
}

TEST_F(LabDiscovery, DeviceAtAForeignFactoryAddressIsFoundAndMovedByMac)
{
    const LabDevice moved = Segment("a")[0];
    std::vector<std::string> entries = Entries(Segment("a"));
    // The first device starts on a foreign factory address with a /24 mask, so the broadcast has
    // to find it outside the lab subnet.
    entries[0] = Entry(moved, R"("ip":"192.168.1.108","mask":"255.255.255.0","gateway":"192.168.1.1")");
    StartLab(Fleet(entries));
    ASSERT_TRUE(SearchUntil([&](const auto& r) { return Find(r, moved.mac).size() == 1; }));
    EXPECT_STREQ(Find(Registry(), moved.mac)[0].info.ip, "192.168.1.108");
    // The lab's /16 address gave way to the fleet's: one address each time.
    EXPECT_EQ(InterfaceAddresses(moved), "192.168.1.108/24 ");
    const std::string target = "10.71.200.1";
    EXPECT_FALSE(InUse(target));
    EXPECT_TRUE(InUse(Segment("a")[1].ip)) << "a neighbour answers ARP";
    // The change is addressed by MAC, because the device's current address is not reachable from
    // the lab subnet. A return of 1 is the success required.
    ASSERT_EQ(LanProbe().ChangeIP(moved.mac.c_str(), target.c_str(), "255.255.0.0", "10.71.0.1", ""), 1);
    // Moved at L3: the new address answers ARP, and the new answer is marked.
    ASSERT_TRUE(WaitFor([&] { return InUse(target); }));
    EXPECT_EQ(InterfaceAddresses(moved), target + "/16 ");
    ASSERT_TRUE(SearchUntil([&](const auto& r) { return Find(r, moved.mac).size() == 2; }));
    for (const DeviceRecord& r : Find(Registry(), moved.mac))
        EXPECT_EQ(r.conflictState, std::string(r.info.ip) == target ? 2 : 0);
}

TEST_F(LabDiscovery, CommandsByMacChangeTheDeviceAndCheckTheirProofs)
{
    const auto a = Segment("a");
    StartLab(Fleet({Entry(a[0], R"("password":"lab-pw","recovery_code":"LAB-RC")"), Entry(a[1])}));
    ASSERT_TRUE(SearchUntil([](const auto& r) { return r.size() == 2; }));
    const std::string target = "10.71.201.7";
    DeviceNetConfigBlock wrong = ConfigBlock(a[0].mac, target, "nope");
    // With the wrong password the call returns 0 and the device keeps its address.
    EXPECT_EQ(LanProbe().SetDevConfig(0, &wrong, sizeof wrong), 0);
    EXPECT_FALSE(InUse(target));
    DeviceNetConfigBlock right = ConfigBlock(a[0].mac, target, "lab-pw");
    EXPECT_EQ(LanProbe().SetDevConfig(0, &right, sizeof right), 1);
    ASSERT_TRUE(WaitFor([&] { return InUse(target); }));
    EXPECT_TRUE(WaitFor([&] { return !InUse(a[0].ip); }, 5000)) << "the old address is free";

    // Changes the device's ports by MAC. The purge drops the old record, so the fresh one shows
    // the new service port.
    ASSERT_EQ(LanProbe().ChangePort(a[1].mac.c_str(), 3300, 6300, 8300), 1);
    Purge();
    ASSERT_TRUE(SearchUntil([&](const auto& r) { return Find(r, a[1].mac).size() == 1; }));
    EXPECT_EQ(Find(Registry(), a[1].mac)[0].info.servicePort, 3300);

    LanProbe().ResetPassword(a[0].mac.c_str(), "LAB-RC", "");
    // The result of the reset arrives later. The poll waits until the last result taken is the
    // reset-password command.
    ASSERT_TRUE(WaitFor([] {
        const auto results = TakeResults();
        return !results.empty() && results.back().command == LANPROBE_OP_RESET_PASSWORD;
    }));
    EXPECT_EQ(TakeResults().back().result, 0);
    DeviceNetConfigBlock factory = ConfigBlock(a[0].mac, a[0].ip, "1234");
    // After the reset the factory password "1234" is accepted, where "lab-pw" was needed before.
    EXPECT_EQ(LanProbe().SetDevConfig(0, &factory, sizeof factory), 1) << "the factory password opens it now";
}

TEST_F(LabDiscovery, DuplicateAddressesAndOnvifDevicesOnTheLink)
{
    const auto a = Segment("a");
    // a[1] claims a[0]'s address, a[2] answers only by ONVIF on port 8088, and a[3] is another
    // WS-Discovery host. Three records are expected.
    StartLab(Fleet({Entry(a[0]), Entry(a[1], R"("ip":")" + a[0].ip + R"(")"),
                    Entry(a[2], R"("onvif_only":true,"onvif_name":"Lab Cam","http_port":8088)"),
                    Entry(a[3], R"("wsd_types":"wsdp:Device pub:Computer")")}));
    ASSERT_TRUE(SearchUntil([](const auto& r) { return r.size() == 3; }));
    WaitFor([] { return false; }, 300);
    const auto records = Registry();
    ASSERT_EQ(records.size(), 3u) << "the other WS-Discovery host is not listed";
    int marks = 0;
    for (const DeviceRecord& r : records) {
        // The record of type 19 must carry a[2]'s address, its port and name, and a MAC taken from
        // the neighbour table.
        if (r.info.deviceType == 19) {
            EXPECT_EQ(std::string(r.info.ip), a[2].ip);
            EXPECT_EQ(r.info.httpPort, 8088);
            EXPECT_STREQ(r.info.factoryId, "Lab Cam");
            EXPECT_EQ(std::string(r.info.mac), a[2].mac) << "from the neighbour table";
        } else {
            EXPECT_EQ(std::string(r.info.ip), a[0].ip);
            marks += r.conflictState;
        }
    }
    EXPECT_EQ(marks, 1) << "the later of two devices on one address is marked";
}

TEST_F(LabDiscovery, ConfinementToOneCardKeepsEverythingOnIt)
{
    // The library is confined to eth1, so the second card is hidden from the library and neither
    // segment B nor the router's segment can be reached.
    StartLab(Fleet(Entries(m_devices)), "eth1");
    EXPECT_STREQ(LanProbe().GetNetInterface(0), "eth1 (10.71.0.2)");
    EXPECT_EQ(LanProbe().GetNetInterface(1), nullptr);
    EXPECT_EQ(LanProbe().SeekSpecificSer("10.72.10.1"), 0) << "other card";
    EXPECT_EQ(LanProbe().SeekSpecificSer("10.73.1.1"), 0) << "behind the router";
    EXPECT_FALSE(InUse(Segment("b")[0].ip));
    ASSERT_TRUE(SearchUntil([](const auto& r) { return r.size() == 6; }));
    WaitFor([] { return false; }, 300);
    EXPECT_EQ(CountIn(Registry(), "10.71."), 6u);
    EXPECT_EQ(Registry().size(), 6u);
}
