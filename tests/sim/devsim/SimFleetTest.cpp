/*
 * Tests the fleet file parser, per-device state, the lab-namespace checks and the fleet's device
 * lifecycle. Parser tests load JSON text and compare the resulting device specs, defaults and
 * options, or expect a refusal with an error message. Device tests write state through one
 * SimDevice and reload it in a fresh one built on the same file. Fleet tests attach a
 * RecordingService through a service factory, start the fleet and compare the log of up and down
 * callbacks after address changes, reboots, password resets, shutdown and confinement.
 */
#include "sim/devsim/SimFleet.h"
#include "sim/devsim/SimFleetFile.h"
#include "sim/devsim/SimNamespace.h"

#include <unistd.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>

TEST(SimFleetFile, ReadsEveryDeviceField)
{
    SimFleetFile file;
    std::string error;
    // The device's own faults set none of loss, so its answer loss of 0.25 comes from the
    // fleet-level faults under options.
    ASSERT_TRUE(file.LoadText(R"({"options":{"reboot_silence_ms":250,"factory_password":"0000",
        "faults":{"loss":0.25}},
        "devices":[{"mac":"02:51:4D:00:00:01","ip":"127.5.0.1","mask":"255.0.0.0","gateway":"127.0.0.1",
        "dns":"127.0.0.53","device_type":7,"product_code":513,"channels":8,"service_port":3001,
        "client_port":6001,"http_port":8081,"factory_id":"F1","kernel_version":"K1",
        "ocx_version":"1,2,3\r\n","start_time":1700000000,"password":"pw","recovery_code":"rc",
        "faults":{"silent":true,"refuse_section":"camera","ignore_section":"channel","drop_after_writes":7},
        "onvif_auth":"both","onvif_user":"op","onvif_password":"opw","onvif_clock_offset_s":-90,
        "onvif_quirks":["auth_everything","local_time_as_utc","wrong_service_port","media2_only"],
        "onvif_channels":4,"rtsp_port":8554,"onvif_reboot_ms":700,"onvif_firmware_fault":true,
        "onvif_firmware":"V9"}]})",
                              &error))
        << error;
    ASSERT_EQ(file.Devices().size(), 1u);
    const SimDeviceSpec& d = file.Devices()[0];
    EXPECT_EQ(d.identity.mac, "02:51:4D:00:00:01");
    EXPECT_EQ(d.identity.deviceType, 7);
    EXPECT_EQ(d.identity.productCode, 513);
    EXPECT_EQ(d.identity.channels, 8);
    EXPECT_EQ(d.identity.ocxVersion, "1,2,3\r\n");
    EXPECT_EQ(d.identity.startTime, 1700000000);
    EXPECT_EQ(d.net.dns, "127.0.0.53");
    EXPECT_EQ(d.net.httpPort, 8081);
    EXPECT_EQ(d.secrets.recoveryCode, "rc");
    EXPECT_TRUE(d.faults.silent);
    EXPECT_EQ(d.faults.refuseSection, "camera");
    EXPECT_EQ(d.faults.ignoreSection, "channel");
    EXPECT_EQ(d.faults.dropAfterWrites, 7);
    EXPECT_DOUBLE_EQ(d.faults.answerLoss, 0.25) << "fleet faults are the default";
    const OnvifConfig& onvif = d.identity.onvifConfig;
    EXPECT_EQ(onvif.auth, OnvifConfig::Auth::Both);
    EXPECT_EQ(onvif.user + "/" + onvif.password + "/" + onvif.firmware, "op/opw/V9");
    EXPECT_EQ(onvif.clockOffsetSeconds, -90);
    EXPECT_TRUE(onvif.authEverything && onvif.localTimeAsUtc && onvif.wrongServicePort && onvif.media2Only);
    EXPECT_EQ(onvif.channels, 4);
    EXPECT_EQ(onvif.rtspPort, 8554);
    EXPECT_EQ(onvif.rebootMs, 700);
    EXPECT_TRUE(onvif.firmwareFault);
    EXPECT_EQ(file.Options().rebootSilenceMs, 250);
    EXPECT_EQ(file.Options().factoryPassword, "0000");
    bool loopback = false;
    // The only device is on 127.x, so the placement check passes and reports a loopback fleet.
    EXPECT_TRUE(file.CheckPlacement(&loopback, &error));
    EXPECT_TRUE(loopback);
}

// The defaults docs/protocol.md lists for a device that gives only MAC and IP.
TEST(SimFleetFile, DefaultsAreTheDocumentedOnes)
{
    SimFleetFile file;
    std::string error;
    // Only MAC and IP are given; every other field checked below must come from the defaults.
    ASSERT_TRUE(file.LoadText(R"({"devices":[{"mac":"02:51:4D:00:00:01","ip":"127.5.0.1"}]})", &error)) << error;
    const SimDeviceSpec& d = file.Devices().at(0);
    EXPECT_EQ(d.identity.deviceType, 1);
    EXPECT_EQ(d.identity.productCode, 256);
    EXPECT_EQ(d.identity.channels, 1);
    EXPECT_EQ(d.identity.factoryId, "QM-SIM");
    EXPECT_EQ(d.identity.kernelVersion, "Linux 4.9.37");
    EXPECT_EQ(d.identity.ocxVersion, "3,0,1,8\r\n");
    EXPECT_EQ(d.identity.startTime, 0);
    EXPECT_FALSE(d.identity.onvif || d.identity.onvifOnly);
    EXPECT_EQ(d.identity.wsdTypes + d.identity.onvifName + d.identity.onvifHardware + d.identity.media, "");
    EXPECT_EQ(d.net.mask, "255.255.255.0");
    EXPECT_EQ(d.net.gateway + d.net.dns, "");
    EXPECT_EQ(d.net.servicePort, 3000);
    EXPECT_EQ(d.net.clientPort, 6000);
    EXPECT_EQ(d.net.httpPort, 80);
    EXPECT_EQ(d.secrets.password, "1234");
    EXPECT_EQ(d.secrets.recoveryCode, "RECOVER-0000");
    EXPECT_DOUBLE_EQ(d.faults.answerLoss, 0.0);
    EXPECT_EQ(d.faults.delayMs + d.faults.jitterMs + d.faults.dropAfterWrites, 0);
    EXPECT_FALSE(d.faults.silent);
    EXPECT_EQ(d.faults.refuseSection + d.faults.ignoreSection, "");
    EXPECT_EQ(d.placement.netns + d.placement.interface, "");
    EXPECT_EQ(file.Options().rebootSilenceMs, 3000);
    EXPECT_EQ(file.Options().factoryPassword, "1234");
    // The ONVIF side (docs/onvif-simulator.md).
    const OnvifConfig& onvif = d.identity.onvifConfig;
    EXPECT_EQ(onvif.auth, OnvifConfig::Auth::Digest);
    EXPECT_EQ(onvif.user, "admin");
    // Empty strings here stand for falling back to the device's password and kernel version.
    EXPECT_EQ(onvif.password + onvif.firmware, "") << "the device's password and kernel version";
    EXPECT_EQ(onvif.clockOffsetSeconds, 0);
    EXPECT_FALSE(onvif.authEverything || onvif.localTimeAsUtc || onvif.wrongServicePort || onvif.media2Only);
    EXPECT_EQ(onvif.channels, 1);
    EXPECT_EQ(onvif.rtspPort, 554);
    EXPECT_EQ(onvif.rebootMs, -1) << "the fleet's reboot time";
    EXPECT_FALSE(onvif.firmwareFault);
}

TEST(SimFleetFile, GeneratesFleetsSkippingNetworkAndBroadcastAddresses)
{
    SimFleetFile file;
    std::string error;
    ASSERT_TRUE(file.LoadText(
        R"({"generate":{"count":4,"first_ip":"127.9.0.254","mac_base":"02:00:00:00:00:FF","onvif_every":2}})", &error))
        << error;
    ASSERT_EQ(file.Devices().size(), 4u);
    EXPECT_EQ(file.Devices()[0].net.ip, "127.9.0.254");
    EXPECT_EQ(file.Devices()[1].net.ip, "127.9.1.1");
    EXPECT_EQ(file.Devices()[1].identity.mac, "02:00:00:00:01:00");
    EXPECT_FALSE(file.Devices()[0].identity.onvifOnly);
    EXPECT_TRUE(file.Devices()[1].identity.onvifOnly);
}

TEST(SimFleetFile, RefusesBadFleets)
{
    // Each text must fail to load and leave a non-empty error. Among them: input that is not a
    // JSON object, devices that is not an array of objects, a five-byte MAC, an octet of 256, a
    // port above 65535, out-of-range channel counts, a negative count, and generate without
    // first_ip.
    const char* cases[] = {
        "not json",
        "[]",
        R"({"devices":{}})",
        R"({"devices":[1]})",
        R"({"devices":[{"mac":"02:51:4D:00:00","ip":"127.0.0.2"}]})",
        R"({"devices":[{"mac":"02:51:4D:00:00:01","ip":"127.0.0.256"}]})",
        R"({"devices":[{"mac":"02:51:4D:00:00:01","ip":"127.0.0.2","service_port":70000}]})",
        // Every channel costs memory: a mistyped count is refused, not allocated.
        R"({"devices":[{"mac":"02:51:4D:00:00:01","ip":"127.0.0.2","channels":2000000000}]})",
        R"({"devices":[{"mac":"02:51:4D:00:00:01","ip":"127.0.0.2","channels":-1}]})",
        R"({"generate":{"count":1,"first_ip":"127.0.0.1","channels":300}})",
        R"({"generate":{"count":-1,"first_ip":"127.0.0.1"}})",
        R"({"generate":{"count":2}})",
        // Fields that end up as arguments of "ip" are held to their forms.
        R"({"devices":[{"mac":"02:51:4D:00:00:01","ip":"10.71.0.9 "}]})",
        R"({"devices":[{"mac":"02:51:4D:00:00:01","ip":"10.71.0.9","mask":"255.0.255.0"}]})",
        R"({"devices":[{"mac":"02:51:4D:00:00:01","ip":"10.71.0.9","mask":"16"}]})",
        R"({"devices":[{"mac":"02:51:4D:00:00:01","ip":"10.71.0.9","gateway":"10.71.0.1\nroute add default via 192.0.2.1"}]})",
        R"({"devices":[{"mac":"02:51:4D:00:00:01","ip":"10.71.0.9","dns":"dns.example"}]})",
        R"({"devices":[{"mac":"02:51:4D:00:00:01","ip":"10.71.0.9","netns":"../../proc/self/ns/net","interface":"d1"}]})",
        R"({"devices":[{"mac":"02:51:4D:00:00:01","ip":"10.71.0.9","netns":"qmlab-da/x","interface":"d1"}]})",
        R"({"devices":[{"mac":"02:51:4D:00:00:01","ip":"10.71.0.9","netns":".hidden","interface":"d1"}]})",
        R"({"devices":[{"mac":"02:51:4D:00:00:01","ip":"10.71.0.9","netns":"qmlab-da","interface":"d1:0"}]})",
        R"({"devices":[{"mac":"02:51:4D:00:00:01","ip":"10.71.0.9","netns":"qmlab-da","interface":"d 1"}]})",
        R"({"devices":[{"mac":"02:51:4D:00:00:01","ip":"10.71.0.9","netns":"qmlab-da","interface":"sixteen-bytes-xx"}]})",
        // ONVIF keys out of their sets.
        R"({"devices":[{"mac":"02:51:4D:00:00:01","ip":"127.0.0.2","onvif_auth":"basic"}]})",
        R"({"devices":[{"mac":"02:51:4D:00:00:01","ip":"127.0.0.2","onvif_quirks":["fast"]}]})",
        R"({"devices":[{"mac":"02:51:4D:00:00:01","ip":"127.0.0.2","onvif_quirks":"media2_only"}]})",
        R"({"devices":[{"mac":"02:51:4D:00:00:01","ip":"127.0.0.2","onvif_channels":17}]})",
        R"({"devices":[{"mac":"02:51:4D:00:00:01","ip":"127.0.0.2","rtsp_port":0}]})",
        R"({"devices":[{"mac":"02:51:4D:00:00:01","ip":"127.0.0.2","onvif_user":""}]})",
    };
    for (const char* text : cases) {
        SimFleetFile file;
        std::string error;
        EXPECT_FALSE(file.LoadText(text, &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

TEST(SimFleetFile, DevicesOutsideLoopbackNeedALabNamespace)
{
    struct Case {
        const char* devices;
        bool ok;
        bool loopback;
    };
    // Each case gives the devices array, whether placement passes, and whether the fleet counts as
    // loopback.
    const Case cases[] = {
        {R"([{"mac":"02:00:00:00:00:01","ip":"127.1.1.1"}])", true, true},
        {R"([{"mac":"02:00:00:00:00:01","ip":"10.1.1.1"}])", false, false},
        {R"([{"mac":"02:00:00:00:00:01","ip":"10.1.1.1","netns":"lab-d1","interface":"d1"}])", true, false},
        {R"([{"mac":"02:00:00:00:00:01","ip":"10.1.1.1","netns":"lab-d1"},)"
         R"({"mac":"02:00:00:00:00:02","ip":"127.1.1.2"}])",
         false, false},
        {R"([{"mac":"02:00:00:00:00:01","ip":"127.1.1.1","interface":"eth0"}])", false, false},
    };
    for (const Case& c : cases) {
        SimFleetFile file;
        std::string error;
        // Every case parses; only the placement check tells the cases apart.
        ASSERT_TRUE(file.LoadText(std::string(R"({"devices":)") + c.devices + "}", &error)) << error;
        bool loopback = false;
        EXPECT_EQ(file.CheckPlacement(&loopback, &error), c.ok) << c.devices;
        // The loopback flag is only compared when the check passes.
        if (c.ok) {
            EXPECT_EQ(loopback, c.loopback) << c.devices;
        }
    }
}

TEST(SimDevice, StateFileCarriesChangesAcrossRestarts)
{
    QTemporaryDir dir;
    const std::string file = dir.filePath("dev.json").toStdString();
    SimNetConfig net{"127.0.0.5", "255.0.0.0", "127.0.0.1", "", 3000, 6000, 80};
    {
        // No state file exists yet, so LoadState reports false. Each setter below writes the state
        // file, which the second device reads.
        SimDevice device({"02:00:00:00:00:01"}, net, {"pw", "rc"}, {}, {}, file);
        EXPECT_FALSE(device.LoadState());
        SimNetConfig moved = net;
        moved.ip = "127.0.0.6";
        moved.servicePort = 3100;
        device.SetNet(moved);
        device.SetPassword("new");
        device.SetSetting("video", R"({"fps":25})");
        device.SetSetting("name", "plain text");
    }
    SimDevice again({"02:00:00:00:00:01"}, net, {"pw", "rc"}, {}, {}, file);
    ASSERT_TRUE(again.LoadState());
    EXPECT_EQ(again.Net().ip, "127.0.0.6");
    EXPECT_EQ(again.Net().servicePort, 3100);
    EXPECT_EQ(again.Secrets().password, "new");
    EXPECT_EQ(again.Setting("video"), R"({"fps":25})");
    // A setting that is valid JSON comes back verbatim, while plain text comes back as a JSON
    // string. An unknown key comes back empty.
    EXPECT_EQ(again.Setting("name"), R"("plain text")");
    EXPECT_EQ(again.Setting("missing"), "");
    // It holds the device's passwords: its owner's only.
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST(SimDevice, RebootSilencesAndRestartsTheRuntime)
{
    SimIdentity id{"02:00:00:00:00:01"};
    id.startTime = 1000;
    // A start time of 1000 lies far back, so the runtime is large until a reboot restarts it near
    // zero.
    SimDevice device(id, {"127.0.0.5", "255.0.0.0"}, {}, {}, {}, {});
    EXPECT_GT(device.RuntimeSeconds(), 1000000);
    EXPECT_FALSE(device.IsSilent());
    device.BeginReboot(std::chrono::minutes(1));
    EXPECT_TRUE(device.IsSilent());
    device.EndReboot();
    EXPECT_FALSE(device.IsSilent());
    EXPECT_LT(device.RuntimeSeconds(), 5);
}

TEST(SimDevice, StateOutOfFormKeepsTheFleetsAddresses)
{
    QTemporaryDir dir;
    const std::string file = dir.filePath("dev.json").toStdString();
    const SimNetConfig fleet{"127.0.0.5", "255.0.0.0", "127.0.0.1", "", 3000, 6000, 80};
    // Two gateways carry extra commands and one is empty. Only the empty one counts as valid.
    for (const char* gateway : {"127.0.0.1\nroute add default via 192.0.2.1", "127.0.0.1; reboot", ""}) {
        {
            SimDevice device({"02:00:00:00:00:01"}, fleet, {"pw", "rc"}, {}, {}, file);
            SimNetConfig moved = fleet;
            moved.ip = "127.0.0.6";
            moved.gateway = gateway;
            device.SetNet(moved); // as a hand-edited state file would have it
        }
        SimDevice again({"02:00:00:00:00:01"}, fleet, {"pw", "rc"}, {}, {}, file);
        testing::internal::CaptureStderr();
        ASSERT_TRUE(again.LoadState());
        const std::string said = testing::internal::GetCapturedStderr();
        const bool valid = *gateway == '\0';
        // An out-of-form gateway discards the whole saved network: both the IP and the gateway
        // fall back to the fleet's, and "invalid gateway" is written to stderr.
        EXPECT_EQ(again.Net().ip, valid ? "127.0.0.6" : "127.0.0.5") << gateway;
        EXPECT_EQ(again.Net().gateway, valid ? "" : "127.0.0.1") << gateway;
        EXPECT_EQ(said.find("invalid gateway") != std::string::npos, !valid) << said;
    }
}

TEST(SimNamespace, OnlyExistingLabNamespacesThatAreNotOursAreAccepted)
{
    const struct {
        std::string name;
        const char* reason;
    } cases[] = {
        {"../../proc/self/ns/net", "not a plain name"},
        {"/proc/self/ns/net", "not a plain name"},
        {"a/b", "not a plain name"},
        {".", "not a plain name"},
        {"..", "not a plain name"},
        {"", "not a plain name"},
        {"lab da", "not a plain name"},
        {"lab\nda", "not a plain name"},
        {std::string(65, 'n'), "not a plain name"},
        {"qm-no-such-namespace", "does not exist"},
    };
    // Each name must be refused with its reason, and no interfaces may be listed for it. "x/y"
    // stands in for the empty name when listing.
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(SimNamespace::CheckLabNamespace(c.name, &error)) << c.name;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
        EXPECT_EQ(SimNamespace::Interfaces(c.name.empty() ? "x/y" : c.name).size(), 0u) << "never entered: " << c.name;
    }
}

// This process's own namespace under a lab name is refused (root only: the
// name is made with "ip netns attach").
TEST(SimNamespace, OwnNamespaceIsRefused)
{
    // Naming the process's own network namespace with "ip netns attach" needs root, so the test
    // skips otherwise.
    if (geteuid() != 0)
        GTEST_SKIP() << "naming a namespace needs root";
    const std::string pid = std::to_string(getpid());
    const std::string name = "qmself" + pid;
    const char* attach[] = {"ip", "netns", "attach", name.c_str(), pid.c_str(), nullptr};
    if (SimNamespace::Run({}, attach) != 0)
        GTEST_SKIP() << "ip netns attach is not available here";
    std::string error;
    EXPECT_FALSE(SimNamespace::CheckLabNamespace(name, &error));
    EXPECT_NE(error.find("the simulator's own"), std::string::npos) << error;
    const char* remove[] = {"ip", "netns", "delete", name.c_str(), nullptr};
    // The name is deleted again so it does not outlive the test.
    EXPECT_EQ(SimNamespace::Run({}, remove), 0);
}

namespace {

// Tells what a fleet's service saw.
class RecordingService : public SimDeviceService {
public:
    // Appends "up:<ip> " on each network-up callback and "down:<reason as int> " on each
    // network-down callback to a log string the test owns.
    explicit RecordingService(std::string* log) : m_log(log) {}
    void OnNetworkUp(SimDevice& device) override { *m_log += "up:" + device.Net().ip + " "; }
    void OnNetworkDown(SimDevice&, SimDownReason reason) override
    {
        *m_log += "down:" + std::to_string(static_cast<int>(reason)) + " ";
    }

private:
    std::string* m_log;
};

} // namespace

TEST(SimFleet, ServicesFollowAddressChangesRebootsAndShutdown)
{
    SimEventLoop loop;
    SimFleetOptions options;
    // A 20 ms silence lets the reboot finish well within the 200 ms the loop runs below.
    options.rebootSilenceMs = 20;
    SimFleet fleet(loop, options, {});
    SimFleetFile file;
    std::string error;
    ASSERT_TRUE(file.LoadText(R"({"devices":[{"mac":"02:00:00:00:00:01","ip":"127.0.0.5"}]})", &error));
    fleet.AddDevices(file.Devices());
    std::string log;
    // The factory is added after the devices, and the services only start reporting on Start.
    fleet.AddServiceFactory([&](SimDevice&, SimFleet&) { return std::make_unique<RecordingService>(&log); });
    fleet.Start();
    SimDevice& device = *fleet.FindByMac("02:00:00:00:00:01").at(0);
    // Repeated lookups give equal results, and an unknown MAC gives an empty one.
    EXPECT_EQ(fleet.FindByMac("02:00:00:00:00:01"), fleet.FindByMac("02:00:00:00:00:01"));
    EXPECT_TRUE(fleet.FindByMac("02:00:00:00:00:02").empty());
    SimNetConfig next = device.Net();
    next.ip = "127.0.0.9";
    ASSERT_TRUE(fleet.ChangeAddress(device, next));
    fleet.Reboot(device);
    EXPECT_TRUE(device.IsSilent());
    loop.After(std::chrono::milliseconds(200), [&] { loop.Stop(); });
    loop.Run();
    EXPECT_FALSE(device.IsSilent());
    fleet.ResetPassword(device);
    EXPECT_EQ(device.Secrets().password, "1234");
    fleet.Shutdown();
    // The expected log traces the calls in order: up at Start, then down:1 and up on the new
    // address for ChangeAddress, then down:0 and up again after the reboot silence, then down:3 at
    // Shutdown. ResetPassword adds no entry.
    EXPECT_EQ(log, "up:127.0.0.5 down:1 up:127.0.0.9 down:0 up:127.0.0.9 down:3 ");
}

// devsim honours QUELLMARK_CONFINE: a device outside it stays silent, and a
// setting that does not parse silences every device.
TEST(SimFleet, ConfinementKeepsDevicesOutsideItSilent)
{
    const struct {
        const char* setting;
        const char* log;
    } cases[] = {
        {nullptr, "up:127.0.0.5 up:127.0.0.6 "},
        {"lo", "up:127.0.0.5 up:127.0.0.6 "},
        {"127.0.0.5", "up:127.0.0.5 "},
        {"10.71.0.0/16", ""},
        {",", ""},
        {"127.0.0.0/+8", ""},
    };
    for (const auto& c : cases) {
        SimEventLoop loop;
        SimFleet fleet(loop, {}, {});
        SimFleetFile file;
        std::string error;
        ASSERT_TRUE(file.LoadText(R"({"devices":[{"mac":"02:00:00:00:00:01","ip":"127.0.0.5"},)"
                                  R"({"mac":"02:00:00:00:00:02","ip":"127.0.0.6"}]})",
                                  &error));
        fleet.AddDevices(file.Devices());
        std::string log;
        fleet.AddServiceFactory([&](SimDevice&, SimFleet&) { return std::make_unique<RecordingService>(&log); });
        fleet.Confine(NetConfinement::Parse(c.setting));
        testing::internal::CaptureStderr();
        fleet.Start();
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(log, c.log) << (c.setting ? c.setting : "(unset)");
        const bool firstUp = std::string(c.log).find("127.0.0.5") != std::string::npos;
        const bool allUp = std::string(c.log).find("127.0.0.6") != std::string::npos;
        // Stderr stays empty only when every device came up.
        EXPECT_EQ(said.empty(), allUp) << said;
        // Allows for the first device must agree with whether its up line appears in the log.
        EXPECT_EQ(fleet.Allows(*fleet.FindByMac("02:00:00:00:00:01").at(0), 0x7F000005u), firstUp);
        fleet.Shutdown();
    }
}
