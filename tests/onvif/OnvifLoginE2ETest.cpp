// The client against the simulated ONVIF cameras (devsim on loopback):
// every login scheme a camera may demand, with right and wrong
// credentials and a device clock two hours off, and the cameras' quirks.
#include "DevsimRunner.h"
#include "onvif/OnvifDevice.h"
#include "onvif/OnvifFirmware.h"
#include "sim/media/FirmwareMaker.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace {

// Every camera has its own address, so all of them can share one port.
constexpr int kHttpPort = 8080;
// '&', '<' and '>' have special meaning in XML, so the password must be escaped wherever it is
// written into a request.
constexpr const char* kPassword = "Secr3t&<pw>";
const char* const kAuths[] = {"none", "wsse", "digest", "both"};
// Device clock offsets in seconds, indexed by the clock number.
const int kClockOffsets[] = {0, 7200, -7200};

// Addresses of this test process's own (ctest runs the cases as parallel
// processes, each with its own simulator): 127.B.C.host from the pid, B in
// 200..249, which no other suite uses.
std::string Ip(int host)
{
    const int pid = static_cast<int>(getpid());
    // For example, pid 70000: 70000/256 = 273, 273 % 50 = 23, 70000 % 256 = 112, which gives
    // 127.223.112.host.
    return "127." + std::to_string(200 + pid / 256 % 50) + "." + std::to_string(pid % 256) + "." + std::to_string(host);
}

std::string Address(int auth, int clock)
{
    // Gives the 4 x 3 grid hosts 1..12; for example digest (2) with clock -7200 (2) gets 1 + 6 + 2
    // = 9. The quirk cameras (20..23) and the single ones (30..33) lie outside this range.
    return Ip(1 + auth * 3 + clock);
}

std::string Quirked(int n)
{
    return Ip(20 + n);
}

const std::string kOperations = Ip(30);
const std::string kClockChange = Ip(31);
const std::string kFirmware = Ip(32);
const std::string kFirmwareFault = Ip(33);
// The same number appears as product_code of the firmware camera and in the image's device types,
// so the device accepts the image.
constexpr std::uint16_t kCameraType = 256;

const char* const kQuirks[] = {"auth_everything", "local_time_as_utc", "wrong_service_port", "media2_only"};

std::string Camera(const std::string& ip, int index, const std::string& extra)
{
    char mac[32];
    // The index is split into a high and a low byte, so each camera gets its own MAC; for example
    // index 17 ends in 00:11.
    std::snprintf(mac, sizeof mac, "02:60:00:00:%02X:%02X", index / 256, index % 256);
    return std::string(R"({"mac":")") + mac + R"(","ip":")" + ip +
           R"(","mask":"255.0.0.0","gateway":"127.0.0.1","onvif_only":true,"http_port":)" + std::to_string(kHttpPort) +
           R"(,"password":"1234","onvif_password":")" + kPassword + "\"," + extra + "}";
}

std::string Fleet()
{
    std::string devices;
    int index = 0;
    // The grid cameras take indexes 0..11 in the same auth-then-clock order as Address.
    for (int auth = 0; auth < 4; ++auth)
        for (int clock = 0; clock < 3; ++clock)
            devices += (devices.empty() ? "" : ",") +
                       Camera(Address(auth, clock), index++,
                              std::string(R"("onvif_auth":")") + kAuths[auth] + R"(","onvif_clock_offset_s":)" +
                                  std::to_string(kClockOffsets[clock]));
    // Cameras with quirks, an hour ahead: one that wants a login even for its
    // clock is read by its Date header.
    for (int quirk = 0; quirk < 4; ++quirk)
        devices += "," + Camera(Quirked(quirk), index++,
                                std::string(R"("onvif_auth":"both","onvif_clock_offset_s":3600,"onvif_quirks":[")") +
                                    kQuirks[quirk] + "\"]");
    // The operations camera is a camera of its own, because the test that uses it changes its
    // password, and it must not break other tests.
    devices += "," + Camera(kOperations, index++, R"("onvif_auth":"both")");
    devices += "," + Camera(kClockChange, index++, R"("onvif_auth":"wsse")");
    devices += "," + Camera(kFirmware, index++, R"("onvif_auth":"digest","product_code":256,"onvif_reboot_ms":300)");
    devices += "," + Camera(kFirmwareFault, index++, R"("onvif_auth":"both","onvif_firmware_fault":true)");
    return R"({"devices":[)" + devices + "]}";
}

class OnvifLogin : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_folder = new QTemporaryDir;
        s_sim = new DevsimRunner;
        // The simulator writes into a temporary folder, which is why TearDownTestSuite deletes the
        // simulator before the folder.
        s_started = s_sim->Start(s_folder->path().toStdString(), Fleet());
    }
    static void TearDownTestSuite()
    {
        delete s_sim;
        delete s_folder;
    }
    // Shows the simulator's own error text when it failed to start.
    void SetUp() override { ASSERT_TRUE(s_started) << s_sim->Error(); }

    static std::unique_ptr<OnvifDevice> Device(const std::string& ip, const std::string& user,
                                               const std::string& password)
    {
        auto device = std::make_unique<OnvifDevice>(ip + ":" + std::to_string(kHttpPort), user, password);
        device->SetTimeouts(2000, 5000);
        return device;
    }

    static inline QTemporaryDir* s_folder = nullptr;
    static inline DevsimRunner* s_sim = nullptr;
    static inline bool s_started = false;
};

TEST_F(OnvifLogin, MatrixOfSchemesCredentialsAndClocks)
{
    struct Credentials {
        const char* name;
        const char* user;
        const char* password;
        bool right;
    };
    const Credentials kCredentials[] = {
        {"right", "admin", kPassword, true},
        {"wrong user", "intruder", kPassword, false},
        {"wrong password", "admin", "Secr3t&<pw", false},
    };
    for (int auth = 0; auth < 4; ++auth) {
        for (int clock = 0; clock < 3; ++clock) {
            for (const Credentials& credentials : kCredentials) {
                SCOPED_TRACE(std::string(kAuths[auth]) + ", clock " + std::to_string(kClockOffsets[clock]) + " s, " +
                             credentials.name);
                auto device = Device(Address(auth, clock), credentials.user, credentials.password);
                const OnvifStatus status = device->Connect();
                // A camera with auth "none" lets anyone in, so for it even wrong credentials must
                // connect.
                const bool needsLogin = auth != 0;
                if (credentials.right || !needsLogin) {
                    ASSERT_TRUE(status.Ok()) << status.Words();
                    EXPECT_FALSE(device->Information().manufacturer.empty());
                    // ClockOffset is in milliseconds; the reading must be within 5 s of the offset
                    // the camera was set up with.
                    EXPECT_NEAR(device->ClockOffset().count() / 1000.0, kClockOffsets[clock], 5);
                    EXPECT_EQ(device->UsesDigest(), auth >= 2);
                    std::vector<OnvifProfile> profiles;
                    EXPECT_TRUE(device->GetProfiles(&profiles).Ok());
                    EXPECT_FALSE(profiles.empty());
                } else {
                    EXPECT_EQ(status.error, OnvifError::WrongLogin) << status.Words();
                    // The exact wording is checked as well.
                    EXPECT_EQ(status.Words(), "wrong user name or password");
                }
            }
        }
    }
}

TEST_F(OnvifLogin, QuirkyCamerasStillWork)
{
    for (int quirk = 0; quirk < 4; ++quirk) {
        SCOPED_TRACE(kQuirks[quirk]);
        auto device = Device(Quirked(quirk), "admin", kPassword);
        const OnvifStatus status = device->Connect();
        ASSERT_TRUE(status.Ok()) << status.Words();
        std::vector<OnvifProfile> profiles;
        const OnvifStatus media = device->GetProfiles(&profiles);
        ASSERT_TRUE(media.Ok()) << media.Words();
        ASSERT_FALSE(profiles.empty());
        std::string uri;
        EXPECT_TRUE(device->GetStreamUri(profiles[0].token, &uri).Ok());
        EXPECT_EQ(uri.rfind("rtsp://", 0), 0u) << uri;
        // This camera offers only the second media service, so profiles and stream URIs must have
        // come through it.
        if (std::string(kQuirks[quirk]) == "media2_only") {
            EXPECT_EQ(device->MediaService(), OnvifDevice::Media::Media2);
        }
        if (std::string(kQuirks[quirk]) == "auth_everything") {
            EXPECT_NEAR(device->ClockOffset().count() / 1000.0, 3600, 5);
        }
        // Service addresses must start with the camera's own address and port, even from the
        // camera that reports a wrong service port.
        for (const OnvifServiceAddress& service : device->Services())
            EXPECT_EQ(service.xaddr.rfind("http://" + Quirked(quirk) + ":" + std::to_string(kHttpPort) + "/", 0), 0u)
                << service.xaddr;
    }
}

TEST_F(OnvifLogin, ClockChangedBehindTheClientsBackIsReadAgainOnce)
{
    auto client = Device(kClockChange, "admin", kPassword);
    ASSERT_TRUE(client->Connect().Ok());
    auto other = Device(kClockChange, "admin", kPassword);
    ASSERT_TRUE(other->Connect().Ok());
    OnvifSystemDateTime later;
    const std::time_t inThreeHours = std::time(nullptr) + 3 * 3600;
    std::tm utc{};
    // gmtime_r gives UTC fields with years counted from 1900 and months from 0, hence the +1900
    // and +1 below.
    gmtime_r(&inThreeHours, &utc);
    later.timeZone = "UTC0";
    later.utc = OnvifDateTime{utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec};
    // The second client moves the camera's clock three hours ahead; its own offset follows at
    // once.
    ASSERT_TRUE(other->SetSystemDateAndTime(later).Ok());
    EXPECT_NEAR(other->ClockOffset().count() / 1000.0, 3 * 3600, 5);
    OnvifDeviceInformation information;
    // The first client still holds the old offset. The call is expected to succeed anyway, and
    // afterwards that client must hold the new offset as well.
    const OnvifStatus status = client->GetDeviceInformation(&information);
    EXPECT_TRUE(status.Ok()) << status.Words();
    EXPECT_NEAR(client->ClockOffset().count() / 1000.0, 3 * 3600, 5);
}

TEST_F(OnvifLogin, TypedCallsReadAndChangeTheCamera)
{
    auto device = Device(kOperations, "admin", kPassword);
    ASSERT_TRUE(device->Connect().Ok());
    std::string hostname;
    EXPECT_TRUE(device->GetHostname(&hostname).Ok());
    EXPECT_FALSE(hostname.empty());
    std::vector<std::string> scopes;
    EXPECT_TRUE(device->GetScopes(&scopes).Ok());
    EXPECT_FALSE(scopes.empty());
    std::vector<OnvifNetworkInterface> interfaces;
    ASSERT_TRUE(device->GetNetworkInterfaces(&interfaces).Ok());
    ASSERT_FALSE(interfaces.empty());
    EXPECT_EQ(interfaces[0].address, kOperations);
    OnvifNtp ntp;
    EXPECT_TRUE(device->GetNtp(&ntp).Ok());

    // Imaging: a value in range is kept, one out of range refused in the device's words.
    std::vector<OnvifProfile> profiles;
    ASSERT_TRUE(device->GetProfiles(&profiles).Ok());
    ASSERT_FALSE(profiles.empty());
    ASSERT_TRUE(profiles[0].videoSource);
    const std::string source = profiles[0].videoSource->sourceToken;
    OnvifImagingOptions options;
    ASSERT_TRUE(device->GetImagingOptions(source, &options).Ok());
    ASSERT_TRUE(options.brightness);
    OnvifImagingSettings settings;
    settings.brightness = 77;
    ASSERT_TRUE(device->SetImagingSettings(source, settings).Ok());
    // Past the largest value the device reports, so the device refuses it with a reason of its
    // own.
    settings.brightness = options.brightness->max + 50;
    const OnvifStatus refused = device->SetImagingSettings(source, settings);
    EXPECT_EQ(refused.error, OnvifError::Refused);
    EXPECT_FALSE(refused.reason.empty());
    OnvifImagingSettings read;
    ASSERT_TRUE(device->GetImagingSettings(source, &read).Ok());
    // The refused setting did not overwrite the 77 stored before it.
    EXPECT_EQ(read.brightness, 77);

    // Encoder: the bit rate changes and reads back.
    std::vector<OnvifVideoEncoderConfiguration> encoders;
    ASSERT_TRUE(device->GetVideoEncoderConfigurations(&encoders).Ok());
    ASSERT_FALSE(encoders.empty());
    OnvifVideoEncoderConfiguration encoder = encoders[0];
    // Switches between 1024 and 2048, so the value written always differs from the one read.
    encoder.bitrateLimit = encoder.bitrateLimit == 2048 ? 1024 : 2048;
    const OnvifStatus set = device->SetVideoEncoderConfiguration(encoder);
    ASSERT_TRUE(set.Ok()) << set.Words();
    ASSERT_TRUE(device->GetVideoEncoderConfigurations(&encoders).Ok());
    EXPECT_EQ(encoders[0].bitrateLimit, encoder.bitrateLimit);

    // A new password: the old one no longer logs in, this object goes on with the new one.
    const std::string fresh = "N3w\"pass'<&>";
    ASSERT_TRUE(device->SetUser("admin", fresh, "Administrator").Ok());
    // The same object goes on working with the password it has just set.
    EXPECT_TRUE(device->GetHostname(&hostname).Ok());
    EXPECT_EQ(Device(kOperations, "admin", kPassword)->Connect().error, OnvifError::WrongLogin);
    EXPECT_TRUE(Device(kOperations, "admin", fresh)->Connect().Ok());
    std::vector<OnvifUserAccount> users;
    ASSERT_TRUE(device->GetUsers(&users).Ok());
    EXPECT_TRUE(
        std::any_of(users.begin(), users.end(), [](const OnvifUserAccount& u) { return u.username == "admin"; }));
}

std::string Image(const char* version)
{
    FirmwareHeader fields;
    fields.kind = FirmwareHeader::Kind::Image;
    fields.target = FirmwareHeader::Target::System;
    fields.version = version;
    fields.deviceTypes = {kCameraType};
    // 300000 bytes of filler as the payload, wrapped in the header built above.
    const std::vector<std::uint8_t> bytes = FirmwareMaker::Build(fields, std::vector<std::uint8_t>(300000, 0x5a));
    return std::string(bytes.begin(), bytes.end());
}

TEST_F(OnvifLogin, FirmwareUpgradeTakesAndTheNewVersionIsChecked)
{
    auto device = Device(kFirmware, "admin", kPassword);
    ASSERT_TRUE(device->Connect().Ok());
    OnvifFirmware upgrade(*device);
    // How long a restart may take; the camera is set up to restart after 300 ms.
    upgrade.SetRestartGrace(std::chrono::seconds(20));
    std::size_t sent = 0, total = 0;
    bool restarted = false;
    const std::string image = Image("9.8.7");
    std::string version;
    const OnvifStatus status = upgrade.Upgrade(
        image,
        [&](OnvifFirmware::Stage stage, std::size_t done, std::size_t all) {
            if (stage == OnvifFirmware::Stage::Uploading) {
                sent = done;
                total = all;
            }
            restarted |= stage == OnvifFirmware::Stage::Restarting;
        },
        &version);
    ASSERT_TRUE(status.Ok()) << status.Words();
    EXPECT_EQ(version, "9.8.7");
    EXPECT_EQ(sent, image.size());
    EXPECT_EQ(total, image.size());
    EXPECT_TRUE(restarted);

    // The same image again: the device keeps its version, which is no success.
    const OnvifStatus again = upgrade.Upgrade(Image("9.8.7"), {}, &version);
    EXPECT_EQ(again.error, OnvifError::Refused);
    EXPECT_NE(again.reason.find("9.8.7"), std::string::npos) << again.reason;
}

TEST_F(OnvifLogin, RefusedImagesAndDeviceErrorsAreReportedInWords)
{
    auto device = Device(kFirmware, "admin", kPassword);
    ASSERT_TRUE(device->Connect().Ok());
    std::string version;
    // 5000 bytes with no image header are refused by the camera with HTTP 415, which must show up
    // in the reason.
    const OnvifStatus garbage = OnvifFirmware(*device).Upgrade(std::string(5000, 'x'), {}, &version);
    EXPECT_EQ(garbage.error, OnvifError::Refused);
    EXPECT_NE(garbage.reason.find("415"), std::string::npos) << garbage.reason;

    auto faulty = Device(kFirmwareFault, "admin", kPassword);
    ASSERT_TRUE(faulty->Connect().Ok());
    // This camera is set up to fail the upgrade with HTTP 500; after both failures version is
    // still empty.
    const OnvifStatus fault = OnvifFirmware(*faulty).Upgrade(Image("9.9.9"), {}, &version);
    EXPECT_EQ(fault.error, OnvifError::Refused);
    EXPECT_NE(fault.reason.find("500"), std::string::npos) << fault.reason;
    EXPECT_TRUE(version.empty());
}

TEST_F(OnvifLogin, NoDeviceThereIsUnreachableAndConfinementHolds)
{
    // No simulated camera is set up at host 99, so the connection attempt finds no one.
    auto absent = Device(Ip(99), "admin", kPassword);
    EXPECT_EQ(absent->Connect().error, OnvifError::Unreachable);
    // Outside lo (QUELLMARK_CONFINE=lo in every test): refused before any packet.
    auto outside = Device("192.0.2.1", "admin", kPassword);
    const OnvifStatus status = outside->Connect();
    EXPECT_EQ(status.error, OnvifError::Unreachable);
    EXPECT_NE(status.reason.find("QUELLMARK_CONFINE"), std::string::npos) << status.reason;
}

} // namespace
