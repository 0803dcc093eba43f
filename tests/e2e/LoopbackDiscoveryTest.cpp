// End to end on loopback: the real discovery library against devsim.
#include "LanProbeFixture.h"

#include "common/BuildSettings.h"
#include "common/CommonFun.h"
#include "devlink/DevLinkLab.h"
#include "lanprobe/wire/WireCommand.h"
#include "lanprobe/wire/WireProtocol.h"

#include <fstream>
#include <sstream>

namespace {

const char* kMacA = "02:51:4D:00:00:0A";
const char* kMacB = "02:51:4D:00:00:0B";
const char* kMacC = "02:51:4D:00:00:0C";
const char* kMacOnvif = "02:51:4D:00:00:F1";
const char* kMacPrinter = "02:51:4D:00:00:F2";

// Copies at most N - 1 bytes and writes no terminator itself, so the field stays terminated only
// because ConfigBlock zero-initialises the block first; longer text is cut short, e.g. 20
// characters into a 16-byte field keep the first 15 and byte 15 stays zero.
template <size_t N> void Put(char (&field)[N], const std::string& text)
{
    std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

// Fills mask, gateway and DNS with the same loopback values that Device() gives every simulated
// device, so the tests using it only vary the MAC, the target address and the password.
DeviceNetConfigBlock ConfigBlock(const char* mac, const std::string& ip, const char* password)
{
    DeviceNetConfigBlock block{};
    Put(block.mac, mac);
    Put(block.ip, ip);
    Put(block.mask, "255.0.0.0");
    Put(block.gateway, "127.0.0.1");
    Put(block.dns, "127.0.0.53");
    Put(block.password, password);
    return block;
}

} // namespace

// Adds nothing to LanProbeFixture; it only gives these tests their own suite name.
class LoopbackDiscovery : public LanProbeFixture {};

TEST_F(LoopbackDiscovery, BroadcastFindsEveryDeviceWithItsFields)
{
    // Device A sets every optional field, so each one can be checked after the search; C sits in
    // subnet Net(1), so one search must reach both subnets, and the version string keeps its
    // commas and CR LF to prove it arrives unchanged.
    StartAll(Fleet({Device(kMacA, Net() + "10",
                           R"("device_type":3,"product_code":4660,"channels":16,"service_port":3001,)"
                           R"("client_port":6001,"http_port":8080,"factory_id":"FAC-A","kernel_version":"K 1.2",)"
                           R"("ocx_version":"3,0,1,8\r\n","dns":"127.0.0.53")"),
                    Device(kMacB, Net() + "11"), Device(kMacC, Net(1) + "12")}));
    // The streamed size is printed only on failure and shows how many of the three answered.
    ASSERT_TRUE(SearchUntil([](const auto& r) { return r.size() == 3; })) << Registry().size();
    const auto a = Find(Registry(), kMacA);
    ASSERT_EQ(a.size(), 1u);
    const DeviceSearchInfo& info = a[0].info;
    EXPECT_EQ(std::string(info.ip), Net() + "10");
    EXPECT_STREQ(info.mask, "255.0.0.0");
    EXPECT_STREQ(info.gateway, "127.0.0.1");
    EXPECT_STREQ(info.dns, "127.0.0.53");
    EXPECT_EQ(info.deviceType, 3);
    EXPECT_EQ(info.productCode, 4660);
    EXPECT_EQ(info.channelCount, 16);
    EXPECT_EQ(info.servicePort, 3001);
    EXPECT_EQ(info.clientPort, 6001);
    EXPECT_EQ(info.httpPort, 8080);
    EXPECT_STREQ(info.factoryId, "FAC-A");
    EXPECT_STREQ(info.kernelVersion, "K 1.2");
    EXPECT_STREQ(info.ocxVersion, "3,0,1,8\r\n");
    // No start_time is given here, so only a non-negative runtime can be expected.
    EXPECT_GE(info.runtime, 0);
    EXPECT_EQ(a[0].conflictState, 0);
}

TEST_F(LoopbackDiscovery, RepeatedAnswersAreListedOnce)
{
    // Three more searches follow the first full result, then a fixed 300 ms wait lets their late
    // answers arrive; repeated answers from the same devices must not add records.
    StartAll(Fleet({Device(kMacA, Net() + "10"), Device(kMacB, Net() + "11")}));
    ASSERT_TRUE(SearchUntil([](const auto& r) { return r.size() == 2; }));
    for (int i = 0; i < 3; ++i)
        LanProbe().SeekServers();
    WaitFor([] { return false; }, 300);
    EXPECT_EQ(Registry().size(), 2u);
}

TEST_F(LoopbackDiscovery, SameAddressTwiceMarksTheLaterOne)
{
    StartAll(Fleet({Device(kMacA, Net() + "20"), Device(kMacB, Net() + "20")}));
    ASSERT_TRUE(SearchUntil([](const auto& r) { return r.size() == 2; }));
    const auto records = Registry();
    // Registry order is not relied on; a sum of 1 expects one of the two records to be marked 1
    // and the other unmarked.
    EXPECT_EQ(records[0].conflictState + records[1].conflictState, 1);
}

TEST_F(LoopbackDiscovery, SameMacTwiceMarksTheLaterOne)
{
    StartAll(Fleet({Device(kMacA, Net() + "21"), Device(kMacA, Net() + "22")}));
    ASSERT_TRUE(SearchUntil([](const auto& r) { return r.size() == 2; }));
    const auto records = Registry();
    // A sum of 2 fits one record marked 2, the value the ChangeIp test also expects for a MAC
    // answering from a second address.
    EXPECT_EQ(records[0].conflictState + records[1].conflictState, 2);
}

TEST_F(LoopbackDiscovery, ChangeIpMovesTheDeviceAndMarksTheNewAnswer)
{
    StartAll(Fleet({Device(kMacA, Net() + "30")}));
    ASSERT_TRUE(SearchUntil([](const auto& r) { return r.size() == 1; }));
    const std::string moved = Net(2) + "31";
    // ChangeIP returns non-zero once the command is sent; the outcome comes later through the
    // result notification counted in the next line.
    EXPECT_NE(LanProbe().ChangeIP(kMacA, moved.c_str(), "255.0.0.0", "127.0.0.1", "127.0.0.53"), 0);
    ASSERT_TRUE(WaitFor([] { return TakeResults().size() == 1; }));
    // Before the purge both answers are listed; the new one is marked.
    ASSERT_TRUE(SearchUntil([](const auto& r) { return r.size() == 2; }));
    const auto records = Find(Registry(), kMacA);
    ASSERT_EQ(records.size(), 2u);
    // Registry order is unspecified, so the moved record is picked by its address.
    const DeviceRecord& fresh = std::string(records[0].info.ip) == moved ? records[0] : records[1];
    EXPECT_EQ(std::string(fresh.info.ip), moved);
    EXPECT_EQ(fresh.conflictState, 2);
    EXPECT_STREQ(fresh.info.dns, "127.0.0.53");
    // The old address is gone: after a purge only the new one answers.
    Purge();
    ASSERT_TRUE(SearchUntil([](const auto& r) { return r.size() == 1; }));
    // The fixed wait gives a late answer from the old address time to reappear before the count is
    // checked.
    WaitFor([] { return false; }, 300);
    ASSERT_EQ(Registry().size(), 1u);
    EXPECT_EQ(std::string(Registry()[0].info.ip), moved);
    const auto results = TakeResults();
    ASSERT_FALSE(results.empty());
    // Only the last result is checked, in case more than one has arrived.
    EXPECT_EQ(results.back().command, LANPROBE_OP_CHANGE_IP);
    EXPECT_EQ(results.back().result, 0);
}

TEST_F(LoopbackDiscovery, ChangeIpOutOfLoopbackIsRefusedByTheDemoDevice)
{
    StartAll(Fleet({Device(kMacA, Net() + "32")}));
    // The call returns 0 here, and the search that follows must still find the device at its
    // original address.
    EXPECT_EQ(LanProbe().ChangeIP(kMacA, "10.1.2.3", "255.255.255.0", "10.1.2.1", ""), 0);
    ASSERT_TRUE(SearchUntil([](const auto& r) { return r.size() == 1; }));
    EXPECT_EQ(std::string(Registry()[0].info.ip), Net() + "32");
}

TEST_F(LoopbackDiscovery, CommandsForAnUnknownMacTimeOut)
{
    StartAll(Fleet({Device(kMacA, Net() + "33")}));
    // The unknown MAC is well formed, so the command is sent, gets no reply and produces the one
    // failing result; the malformed MAC on the next line produces none.
    EXPECT_NE(LanProbe().ChangePort("02:00:00:00:00:99", 3002, 6002, 81), 1);
    EXPECT_EQ(LanProbe().ChangeIP("not a mac", (Net() + "34").c_str(), "255.0.0.0", "", ""), 0);
    WaitFor([] { return false; }, 100);
    const auto results = TakeResults();
    ASSERT_EQ(results.size(), 1u); // the malformed MAC is refused before sending
    EXPECT_NE(results[0].result, 0);
}

TEST_F(LoopbackDiscovery, ChangePortRestartsTheDeviceWithNewPorts)
{
    // A reboot silence of 1500 ms keeps the device quiet through Purge's 150 ms and the 200 ms
    // wait that follow, so the empty registry is really observed.
    StartAll(Fleet({Device(kMacA, Net() + "40")}, 1500));
    ASSERT_TRUE(SearchUntil([](const auto& r) { return r.size() == 1; }));
    ASSERT_EQ(LanProbe().ChangePort(kMacA, 3100, 6100, 8100), 1);
    // Silent while it reboots.
    Purge();
    LanProbe().SeekServers();
    WaitFor([] { return false; }, 200);
    EXPECT_EQ(Registry().size(), 0u);
    ASSERT_TRUE(SearchUntil([](const auto& r) { return r.size() == 1; }));
    const DeviceSearchInfo info = Registry()[0].info;
    EXPECT_EQ(info.servicePort, 3100);
    EXPECT_EQ(info.clientPort, 6100);
    EXPECT_EQ(info.httpPort, 8100);
}

TEST_F(LoopbackDiscovery, RebootSilencesTheDeviceAndRestartsItsRuntime)
{
    // A start_time of 1000 makes the runtime large before the reboot; afterwards it must start
    // again below 10.
    StartAll(Fleet({Device(kMacA, Net() + "41", R"("start_time":1000)")}, 1500));
    ASSERT_TRUE(SearchUntil([](const auto& r) { return r.size() == 1; }));
    EXPECT_GT(Registry()[0].info.runtime, 1000000);
    LanProbe().RebootServer(kMacA);
    ASSERT_TRUE(WaitFor([] { return !TakeResults().empty(); }));
    EXPECT_EQ(TakeResults()[0].result, 0);
    Purge();
    LanProbe().SeekServers();
    WaitFor([] { return false; }, 200);
    EXPECT_EQ(Registry().size(), 0u);
    ASSERT_TRUE(SearchUntil([](const auto& r) { return r.size() == 1; }));
    EXPECT_LT(Registry()[0].info.runtime, 10);
}

// The wrong password makes the call return 0 and yields a NotAuthorised result, and the device
// keeps its address; the right one returns 1 and moves it.
TEST_F(LoopbackDiscovery, SetDevConfigNeedsTheAdminPassword)
{
    StartAll(Fleet({Device(kMacA, Net() + "50", R"("password":"s3cret")")}));
    const std::string target = Net(3) + "51";
    DeviceNetConfigBlock wrong = ConfigBlock(kMacA, target, "guess");
    EXPECT_EQ(LanProbe().SetDevConfig(0, &wrong, sizeof wrong), 0);
    ASSERT_TRUE(WaitFor([] { return TakeResults().size() == 1; }));
    EXPECT_EQ(TakeResults()[0].result, int(WireProtocol::NotAuthorised));
    ASSERT_TRUE(SearchUntil([](const auto& r) { return r.size() == 1; }));
    EXPECT_EQ(std::string(Registry()[0].info.ip), Net() + "50");

    DeviceNetConfigBlock right = ConfigBlock(kMacA, target, "s3cret");
    EXPECT_EQ(LanProbe().SetDevConfig(0, &right, sizeof right), 1);
    Purge();
    ASSERT_TRUE(SearchUntil([](const auto& r) { return r.size() == 1; }));
    EXPECT_EQ(std::string(Registry()[0].info.ip), target);
    EXPECT_STREQ(Registry()[0].info.dns, "127.0.0.53");
    // A block of the wrong size is refused without sending.
    EXPECT_EQ(LanProbe().SetDevConfig(0, &right, sizeof right - 1), 0);
}

// No simulator or library is started: the SET_CONFIG command is encoded locally with a nonce and
// the secret, and the resulting bytes must not contain the secret verbatim.
TEST_F(LoopbackDiscovery, PasswordNeverCrossesTheWire)
{
    // The simulator's state holds the password; the wire must not. A
    // capture would be the proof; here the command's bytes are rebuilt as
    // the library builds them and searched for the secret.
    WireCommand command;
    command.operation = LANPROBE_OP_SET_CONFIG;
    command.mac = kMacA;
    command.ip = "127.0.0.9";
    command.mask = "255.0.0.0";
    command.hasNonce = true;
    const std::string secret = "VeryDistinctivePassword";
    const auto bytes = command.Encode(7, &secret).Encode();
    const std::string wire(bytes.begin(), bytes.end());
    EXPECT_EQ(wire.find(secret), std::string::npos);
}

TEST_F(LoopbackDiscovery, ResetPasswordNeedsTheRecoveryCode)
{
    // A wrong recovery code is refused with NotAuthorised, the right one succeeds, and afterwards
    // "1234" is accepted by SetDevConfig.
    StartAll(Fleet({Device(kMacA, Net() + "60", R"("password":"changed","recovery_code":"RC-123")")}));
    LanProbe().ResetPassword(kMacA, "RC-999", "");
    ASSERT_TRUE(WaitFor([] { return TakeResults().size() == 1; }));
    EXPECT_EQ(TakeResults()[0].result, int(WireProtocol::NotAuthorised));
    LanProbe().ResetPassword(kMacA, "RC-123", "");
    ASSERT_TRUE(WaitFor([] { return TakeResults().size() == 2; }));
    EXPECT_EQ(TakeResults()[1].result, 0);
    // The factory password now opens the device.
    DeviceNetConfigBlock block = ConfigBlock(kMacA, Net() + "61", "1234");
    EXPECT_EQ(LanProbe().SetDevConfig(0, &block, sizeof block), 1);
}

// The reset arrives by discovery, the login by session: the next login after
// it takes the factory password and no longer the old one, without a restart.
TEST_F(LoopbackDiscovery, ResetPasswordTakesEffectAtTheNextLogin)
{
    const std::string ip = Net() + "62";
    StartAll(Fleet({Device(kMacA, ip, R"("password":"changed","recovery_code":"RC-123")")}));
    // Loads the session library alongside LanProbe; its recorder collects logon-state
    // notifications per connection ID.
    DevLinkLab::LoadLibrary();
    auto& recorder = DevLinkLab::Recorder::Instance();
    std::vector<int> ids;
    const auto logon = [&](const char* password) {
        // Every ID is kept, failed logons included, so each can be logged off at the end.
        const int id = DevLink().Logon("", ip.c_str(), BuildSettings::kDefaultUserName, password, "", 3000);
        ids.push_back(id);
        return id;
    };
    const auto endsIn = [&](int id, int state) {
        // An ID below 1 means Logon itself failed, which counts as not reaching the state, without
        // waiting; otherwise the recorder waits up to 8 s for that ID to report the state.
        return id >= 1 && recorder.WaitFor(id, DEVLINK_NOTIFY_LOGON_STATE, state, std::chrono::seconds(8));
    };
    EXPECT_TRUE(endsIn(logon("changed"), DEVLINK_LOGON_OK));
    LanProbe().ResetPassword(kMacA, "RC-123", "");
    ASSERT_TRUE(WaitFor([] { return TakeResults().size() == 1; }));
    ASSERT_EQ(TakeResults()[0].result, 0);
    EXPECT_TRUE(endsIn(logon("changed"), DEVLINK_LOGON_FAILED));
    EXPECT_TRUE(endsIn(logon("1234"), DEVLINK_LOGON_OK));
    for (int id : ids)
        DevLink().Logoff(id);
    DevLink().Cleanup();
}

TEST_F(LoopbackDiscovery, StateSurvivesASimulatorRestart)
{
    // The same fleet is used after the restart, so the moved address and new port can only come
    // from state the simulator kept across it.
    const std::string fleet = Fleet({Device(kMacA, Net() + "70")});
    StartAll(fleet);
    const std::string moved = Net(4) + "71";
    ASSERT_NE(LanProbe().ChangeIP(kMacA, moved.c_str(), "255.0.0.0", "127.0.0.1", ""), 0);
    ASSERT_NE(LanProbe().ChangePort(kMacA, 3200, 6200, 8200), 0);
    RestartSim(fleet);
    ASSERT_TRUE(SearchUntil([](const auto& r) { return r.size() == 1; }));
    EXPECT_EQ(std::string(Registry()[0].info.ip), moved);
    EXPECT_EQ(Registry()[0].info.servicePort, 3200);
}

TEST_F(LoopbackDiscovery, SpecificSearchAsksOneAddress)
{
    StartAll(Fleet({Device(kMacA, Net() + "80"), Device(kMacB, Net() + "81")}));
    // Nothing here calls SeekServers; the two records come from the engine's own first search.
    ASSERT_TRUE(WaitFor([] { return Registry().size() == 2; })); // the engine's first broadcast
    Purge();
    // After the purge a search aimed at one address must list only B; text that is not an address
    // and null both return 0.
    EXPECT_EQ(LanProbe().SeekSpecificSer((Net() + "81").c_str()), 1);
    ASSERT_TRUE(WaitFor([] { return Registry().size() == 1; }));
    EXPECT_STREQ(Registry()[0].info.mac, kMacB);
    EXPECT_EQ(LanProbe().SeekSpecificSer("not an address"), 0);
    EXPECT_EQ(LanProbe().SeekSpecificSer(nullptr), 0);
}

TEST_F(LoopbackDiscovery, OnvifCamerasAreType19AndOtherHostsAreNotListed)
{
    StartAll(Fleet({Device(kMacA, Net() + "90"),
                    Device(kMacOnvif, Net() + "91",
                           R"("onvif_only":true,"http_port":8081,"onvif_name":"Front Door","onvif_hardware":"IPC-9")"),
                    Device(kMacPrinter, Net() + "92", R"("wsd_types":"wsdp:Device pub:Computer")")}));
    // At least two are awaited, then a fixed 300 ms wait gives the printer time to answer; it must
    // still not be listed.
    ASSERT_TRUE(SearchUntil([](const auto& r) { return r.size() >= 2; }));
    WaitFor([] { return false; }, 300);
    const auto records = Registry();
    ASSERT_EQ(records.size(), 2u);
    // The camera is found by type 19; its ONVIF name is expected in factoryId and its hardware in
    // kernelVersion.
    const DeviceRecord& camera = records[0].info.deviceType == 19 ? records[0] : records[1];
    EXPECT_EQ(camera.info.deviceType, 19);
    EXPECT_EQ(std::string(camera.info.ip), Net() + "91");
    EXPECT_EQ(camera.info.httpPort, 8081);
    EXPECT_STREQ(camera.info.factoryId, "Front Door");
    EXPECT_STREQ(camera.info.kernelVersion, "IPC-9");
    for (const auto& r : records)
        EXPECT_NE(std::string(r.info.ip), Net() + "92");
}

TEST_F(LoopbackDiscovery, DeviceAnsweringBothProtocolsIsTwoUnmarkedRecords)
{
    // One MAC answering by both protocols gives two records, yet neither is marked, unlike the
    // repeated-MAC case.
    StartAll(Fleet({Device(kMacA, Net() + "93", R"("onvif":true)")}));
    ASSERT_TRUE(SearchUntil([](const auto& r) { return r.size() == 2; }));
    for (const auto& r : Registry())
        EXPECT_EQ(r.conflictState, 0);
}

TEST_F(LoopbackDiscovery, SilentAndLossyDevices)
{
    StartAll(Fleet({Device(kMacA, Net() + "94", R"("faults":{"silent":true})"),
                    Device(kMacB, Net() + "95", R"("faults":{"loss":0.5,"delay_ms":20,"jitter_ms":30})")}));
    // Repeated searches every 300 ms let the lossy device through despite 50% loss; the silent one
    // is checked only after that, when it had the same chances.
    ASSERT_TRUE(SearchUntil([](const auto& r) { return !Find(r, kMacB).empty(); }));
    EXPECT_TRUE(Find(Registry(), kMacA).empty());
}

TEST_F(LoopbackDiscovery, InterfacesAreListedUnderConfinement)
{
    StartAll(Fleet({Device(kMacA, Net() + "96")}));
    // Tests run confined to lo: lo is the only card offered.
    const char* first = LanProbe().GetNetInterface(0);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first, "lo (127.0.0.1)");
    EXPECT_EQ(LanProbe().GetNetInterface(1), nullptr);
    EXPECT_EQ(LanProbe().GetNetInterface(-1), nullptr);
    // With card 0 chosen the search must still find the device.
    LanProbe().SetNetInterface(0);
    ASSERT_TRUE(SearchUntil([](const auto& r) { return r.size() == 1; }));
    LanProbe().SetNetInterface(-1);
}

TEST_F(LoopbackDiscovery, AddressInUseFollowsTheSimulatedDevices)
{
    StartAll(Fleet({Device(kMacA, Net() + "97"), Device(kMacOnvif, Net() + "98", R"("onvif_only":true)")}));
    // The checks cover a simulated device, an ONVIF-only camera, an unused loopback address, the
    // machine's own address, a documentation-range address and malformed text.
    const auto inUse = [](const std::string& ip) { return IsAddressInUse(QString::fromStdString(ip)); };
    EXPECT_TRUE(inUse(Net() + "97"));
    EXPECT_TRUE(inUse(Net() + "98")) << "an ONVIF camera holds its address too";
    EXPECT_FALSE(inUse(Net() + "99"));
    EXPECT_TRUE(inUse("127.0.0.1")) << "this machine's own address";
    EXPECT_FALSE(inUse("198.51.100.7")) << "on no link of this machine";
    EXPECT_FALSE(inUse("not an address"));
    const std::string moved = Net(5) + "97";
    ASSERT_NE(LanProbe().ChangeIP(kMacA, moved.c_str(), "255.0.0.0", "127.0.0.1", ""), 0);
    // The move is asynchronous, so the new address is awaited before the old one is checked as
    // free.
    ASSERT_TRUE(WaitFor([&] { return inUse(moved); }));
    EXPECT_FALSE(inUse(Net() + "97"));
}

namespace {
// 99 means the callback has not run; errno is read right after Closeup in the callback's thread,
// before other calls can change it.
std::atomic<int> g_closeupInCallback{99};
std::atomic<int> g_closeupErrno{0};
void CloseupFromCallback(void*)
{
    g_closeupInCallback = LanProbe().Closeup();
    g_closeupErrno = errno;
}
} // namespace

TEST_F(LoopbackDiscovery, CloseupFromACallbackIsRefusedAndTheLibraryGoesOn)
{
    StartAll(Fleet({Device(kMacA, Net() + "35")}));
    // This replaces the fixture's OnResult handler, so no results are collected in this test.
    LanProbe().SetCommonNotify(LANPROBE_NOTIFY_RESULT, &CloseupFromCallback);
    // An unknown MAC makes the library report a failing result later, which invokes the callback.
    EXPECT_NE(LanProbe().ChangePort("02:00:00:00:00:98", 3002, 6002, 81), 1);
    ASSERT_TRUE(WaitFor([] { return g_closeupInCallback != 99; }));
    EXPECT_EQ(g_closeupInCallback, 0);
    EXPECT_EQ(g_closeupErrno, EDEADLK);
    // After the refused Closeup, searches must still find the device.
    EXPECT_TRUE(SearchUntil([](const auto& records) { return !Find(records, kMacA).empty(); }));
}
