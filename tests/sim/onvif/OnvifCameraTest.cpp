/*
 * Drives an OnvifCamera with SOAP envelopes built here, through hooks that record what the camera
 * asks its host to persist, reboot or move to. The tests cover which operations need a login,
 * login throttling, validation and persistence of imaging settings, configuration quirks, reboot
 * and address changes, and upload paths that can be used once.
 */
#include "sim/onvif/OnvifCamera.h"
#include "sim/onvif/OnvifCrypto.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

constexpr const char* kDevice = "http://www.onvif.org/ver10/device/wsdl";
constexpr const char* kImaging = "http://www.onvif.org/ver20/imaging/wsdl";
constexpr const char* kMedia = "http://www.onvif.org/ver10/media/wsdl";

// The net hook reports a fixed configuration with HTTP port 8080. The persist, reboot and move
// hooks only record their arguments into the public fields for the tests to inspect.
struct Fixture {
    explicit Fixture(OnvifConfig config, const std::string& saved = {})
    {
        OnvifCamera::Hooks hooks;
        hooks.net = [] { return OnvifNet{"127.0.0.9", "255.0.0.0", "", "", 8080}; };
        hooks.persist = [this](const std::string& state) { persisted = state; };
        hooks.reboot = [this](int ms) { rebootMs = ms; };
        hooks.move = [this](const OnvifNet& to) { movedTo = to.ip; };
        hooks.firmwareTaken = [](const std::string&) {};
        OnvifDeviceInfo info;
        info.model = "M";
        info.serial = "S";
        // Saved state is a constructor argument, so a second Fixture built from persisted shows
        // what a restart keeps.
        camera = std::make_unique<OnvifCamera>(config, info, saved, "devpass", 1000, hooks);
    }

    // Every call posts to the device service path, so the camera must choose the handler by
    // namespace and operation name, not by URL.
    OnvifHttpReply Call(const char* ns, const std::string& op, const std::string& inner = {},
                        const std::string& header = {})
    {
        const std::string text = R"(<s:Envelope xmlns:s="http://www.w3.org/2003/05/soap-envelope"><s:Header>)" +
                                 header + "</s:Header><s:Body><" + op + " xmlns=\"" + ns + "\">" + inner + "</" + op +
                                 "></s:Body></s:Envelope>";
        return camera->Handle({"POST", "/onvif/device_service", "", text});
    }

    std::unique_ptr<OnvifCamera> camera;
    std::string persisted;
    int rebootMs = 0;
    std::string movedTo;
};

// The token uses a random hex nonce and the current UTC time as Created, so it passes the camera's
// clock check. The password is the digest Base64(SHA-1(nonce + created + password)).
std::string Token(const std::string& user, const std::string& password)
{
    const std::string nonce = OnvifCrypto::RandomHex(8);
    char created[32];
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    std::strftime(created, sizeof created, "%Y-%m-%dT%H:%M:%SZ", &tm);
    const std::string digest =
        OnvifCrypto::Base64(OnvifCrypto::Digest(OnvifCrypto::Hash::Sha1, nonce + created + password));
    return R"(<Security xmlns="http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd">)"
           "<UsernameToken><Username>" +
           user +
           "</Username><Password Type=\"http://docs.oasis-open.org/wss/2004/01/"
           "oasis-200401-wss-username-token-profile-1.0#PasswordDigest\">" +
           digest + "</Password><Nonce>" + OnvifCrypto::Base64(nonce) + "</Nonce><Created>" + created +
           "</Created></UsernameToken></Security>";
}

OnvifConfig Wsse()
{
    OnvifConfig config;
    config.auth = OnvifConfig::Auth::Wsse;
    return config;
}

// Without a token, GetSystemDateAndTime succeeds, while GetDeviceInformation answers 400 with a
// NotAuthorized fault. authEverything makes even the time query demand a login.
TEST(OnvifCamera, PreAuthOperationsNeedNoLoginUnlessTheQuirkSaysSo)
{
    Fixture plain(Wsse());
    EXPECT_EQ(plain.Call(kDevice, "GetSystemDateAndTime").status, 200);
    EXPECT_EQ(plain.Call(kDevice, "GetDeviceInformation").status, 400);
    EXPECT_NE(plain.Call(kDevice, "GetDeviceInformation").body.find("ter:NotAuthorized"), std::string::npos);
    OnvifConfig strict = Wsse();
    strict.authEverything = true;
    EXPECT_EQ(Fixture(strict).Call(kDevice, "GetSystemDateAndTime").status, 400);
}

TEST(OnvifCamera, WrongPasswordsThrottleEvenTheRightOne)
{
    Fixture f(Wsse());
    EXPECT_EQ(f.Call(kDevice, "GetUsers", "", Token("admin", "devpass")).status, 200)
        << "onvif_password defaults to password";
    // kMaxFailures wrong passwords in a row block the user, so the correct password sent right
    // after is refused with 400 as well.
    for (int i = 0; i < LoginThrottle::kMaxFailures; ++i)
        EXPECT_EQ(f.Call(kDevice, "GetUsers", "", Token("admin", "guess" + std::to_string(i))).status, 400);
    EXPECT_EQ(f.Call(kDevice, "GetUsers", "", Token("admin", "devpass")).status, 400);
}

// Brightness values that are too high, negative, non-numeric or empty each get 400 and trigger no
// persist. An unknown video source token is refused too.
TEST(OnvifCamera, BadValuesChangeNothingAndGoodOnesPersist)
{
    OnvifConfig open;
    open.auth = OnvifConfig::Auth::None;
    Fixture f(open);
    const char* bad[] = {"150", "-1", "bright", ""};
    for (const char* value : bad) {
        const auto reply = f.Call(kImaging, "SetImagingSettings",
                                  std::string("<VideoSourceToken>vs0</VideoSourceToken>"
                                              "<ImagingSettings><Brightness>") +
                                      value + "</Brightness></ImagingSettings>");
        EXPECT_EQ(reply.status, 400) << value;
    }
    EXPECT_TRUE(f.persisted.empty());
    EXPECT_EQ(f.Call(kImaging, "SetImagingSettings", "<VideoSourceToken>vs9</VideoSourceToken>").status, 400);
    EXPECT_EQ(f.Call(kImaging, "SetImagingSettings",
                     "<VideoSourceToken>vs0</VideoSourceToken><ImagingSettings>"
                     "<Brightness>80</Brightness></ImagingSettings>")
                  .status,
              200);
    ASSERT_FALSE(f.persisted.empty());
    // A camera rebuilt from the persisted text restores brightness 80, so the save holds the
    // accepted value.
    Fixture again(open, f.persisted);
    EXPECT_EQ(again.camera->State().imaging[0].brightness, 80);
}

// media2Only drops the Media namespace from GetServices and makes Media calls fail with
// ActionNotSupported. wrongServicePort advertises port 8081, though the net hook reports 8080.
// Encoder 0 reports H265.
TEST(OnvifCamera, QuirksShowInServicesAndMedia)
{
    OnvifConfig quirky;
    quirky.auth = OnvifConfig::Auth::None;
    quirky.media2Only = true;
    quirky.wrongServicePort = true;
    Fixture f(quirky);
    const auto services = f.Call(kDevice, "GetServices", "<IncludeCapability>false</IncludeCapability>");
    EXPECT_NE(services.body.find("http://127.0.0.9:8081/onvif/"), std::string::npos);
    EXPECT_EQ(services.body.find(std::string("<tds:Namespace>") + kMedia), std::string::npos);
    EXPECT_NE(f.Call(kMedia, "GetProfiles").body.find("ter:ActionNotSupported"), std::string::npos);
    EXPECT_EQ(f.camera->State().encoders[0].codec, "H265");
}

TEST(OnvifCamera, RebootAndAddressChangeWaitForTheReply)
{
    OnvifConfig open;
    open.auth = OnvifConfig::Auth::None;
    open.rebootMs = 2500;
    Fixture f(open);
    EXPECT_EQ(f.Call(kDevice, "SystemReboot").status, 200);
    // The configured 2500 ms reaches the reboot hook as 3000 ms.
    EXPECT_EQ(f.rebootMs, 3000) << "whole seconds, as ExpectedDownTime says";
    const auto moved = f.Call(kDevice, "SetNetworkInterfaces",
                              "<InterfaceToken>eth0</InterfaceToken><NetworkInterface>"
                              "<IPv4><Manual><Address>127.0.0.99</Address><PrefixLength>8</PrefixLength>"
                              "</Manual><DHCP>false</DHCP></IPv4></NetworkInterface>");
    EXPECT_EQ(moved.status, 200);
    // A manual address change replies with RebootNeeded false and hands the new address to the
    // move hook. An address with an octet of 300 is refused with 400.
    EXPECT_NE(moved.body.find("<tds:RebootNeeded>false</tds:RebootNeeded>"), std::string::npos);
    EXPECT_EQ(f.movedTo, "127.0.0.99");
    EXPECT_EQ(f.Call(kDevice, "SetNetworkInterfaces",
                     "<InterfaceToken>eth0</InterfaceToken><NetworkInterface><IPv4>"
                     "<Manual><Address>300.1.1.1</Address></Manual></IPv4></NetworkInterface>")
                  .status,
              400);
}

// An upload path exists only after StartFirmwareUpgrade has issued it. A guessed path is 404, and
// the issued path opens once. After FinishUpload, even one with nothing sent (415), the same path
// is 404 again.
TEST(OnvifCamera, UploadAddressesServeOnceAndOnlyWhenGiven)
{
    OnvifConfig open;
    open.auth = OnvifConfig::Auth::None;
    Fixture f(open);
    int status = 0;
    EXPECT_FALSE(f.camera->BeginUpload("/onvif/firmware/guess", &status));
    EXPECT_EQ(status, 404);
    const std::string body = f.Call(kDevice, "StartFirmwareUpgrade").body;
    const auto at = body.find("/onvif/firmware/");
    ASSERT_NE(at, std::string::npos);
    // The path runs from /onvif/firmware/ up to the next '<' in the reply body.
    const std::string path = body.substr(at, body.find('<', at) - at);
    auto upload = f.camera->BeginUpload(path, &status);
    ASSERT_TRUE(upload);
    EXPECT_EQ(f.camera->FinishUpload(*upload, true), 415) << "nothing sent is no image";
    EXPECT_FALSE(f.camera->BeginUpload(path, &status));
    EXPECT_EQ(status, 404);
}

} // namespace
