// Firmware upgrade against the simulator process: after a file that needs a
// restart the device goes away and comes back, and its discovery answers
// carry the new versions.
#include "devlink/DevLinkLab.h"
#include "devlink/MediaLab.h"
#include "e2e/LanProbeFixture.h"

#include "sim/media/FirmwareMaker.h"

using namespace std::chrono_literals;

namespace {

// The device's address in the fleet, and the key that Find matches discovery answers by.
const char* kMac = "02:51:4D:00:00:7A";

class UpgradeDevsim : public LanProbeFixture {
protected:
    // A 200000-byte package for product 208 with seed 9. The target chooses which version is
    // replaced, and noRestart sets the no-restart flag.
    std::string Firmware(const char* name, FirmwareHeader::Target target, bool noRestart, const char* version)
    {
        FirmwareHeader fields;
        fields.kind = FirmwareHeader::Kind::Package;
        fields.target = target;
        fields.flags = noRestart ? FirmwareHeader::kFlagNoRestart : 0;
        fields.version = version;
        fields.deviceTypes = {208};
        const std::string path = m_dir.filePath(name).toStdString();
        std::string error;
        EXPECT_TRUE(FirmwareMaker::WriteGenerated(path, fields, 200000, 9, error)) << error;
        return path;
    }
    // Waits until discovery answers show the versions.
    static bool Shows(const char* kernel, const char* plugin)
    {
        // Old answers are dropped first so a stale record cannot pass. Exactly one answer for kMac
        // must then show both versions within 8000 ms.
        Purge();
        return SearchUntil(
            [&](const std::vector<DeviceRecord>& records) {
                const auto found = Find(records, kMac);
                return found.size() == 1 && std::string(found[0].info.kernelVersion) == kernel &&
                       std::string(found[0].info.ocxVersion) == plugin;
            },
            8000);
    }
};

} // namespace

TEST_F(UpgradeDevsim, NewVersionsShowInDiscoveryAnswers)
{
    const std::string ip = Net() + "40";
    StartAll(Fleet({Device(kMac, ip,
                           R"("product_code":208,"service_port":3000,"client_port":6000,"password":"1234",)"
                           R"("kernel_version":"V1.0.0","ocx_version":"P1.0.0","media":{"restart_ms":400})")}));
    ASSERT_TRUE(Shows("V1.0.0", "P1.0.0"));
    DevLinkLab::LoadLibrary();
    auto& recorder = DevLinkLab::Recorder::Instance();
    auto& completions = MediaLab::Completions::Instance();

    const int id = DevLink().Logon("", ip.c_str(), "Admin", DevLinkLab::kPassword, "", 3000);
    ASSERT_TRUE(recorder.WaitFor(id, DEVLINK_NOTIFY_LOGON_STATE, DEVLINK_LOGON_OK, 5s));
    const std::string plugin = Firmware("web.box", FirmwareHeader::Target::Plugin, true, "P2.1.0");
    // A plugin file with the no-restart flag completes with 0, and discovery shows the new plugin
    // version with the old system version still in place.
    ASSERT_EQ(DevLink().Upgrade_V4(id, plugin.c_str(), 2, &MediaLab::Completions::Done), 0);
    ASSERT_TRUE(completions.WaitCount(id, 1));
    EXPECT_EQ(completions.For(id), std::vector<int>{0});
    EXPECT_TRUE(Shows("V1.0.0", "P2.1.0")); // at once, no restart

    const std::string system = Firmware("system.box", FirmwareHeader::Target::System, false, "V2.1.0");
    // A system file without the flag completes with 0 and then drops the connection. Logoff frees
    // the ID, and discovery must then show the new system version, with the plugin version kept.
    ASSERT_EQ(DevLink().Upgrade_V4(id, system.c_str(), 2, &MediaLab::Completions::Done), 0);
    ASSERT_TRUE(completions.WaitCount(id, 2));
    EXPECT_EQ(completions.For(id), (std::vector<int>{0, 0}));
    EXPECT_TRUE(recorder.WaitFor(id, DEVLINK_NOTIFY_CONNECTION_LOST, DEVLINK_LOGON_OFFLINE, 5s));
    DevLink().Logoff(id);
    EXPECT_TRUE(Shows("V2.1.0", "P2.1.0")); // back after its restart, with the new system

    // A fresh logon to the restarted device must succeed.
    const int again = DevLink().Logon("", ip.c_str(), "Admin", DevLinkLab::kPassword, "", 3000);
    EXPECT_TRUE(recorder.WaitFor(again, DEVLINK_NOTIFY_LOGON_STATE, DEVLINK_LOGON_OK, 5s));
    DevLink().Logoff(again);
}
