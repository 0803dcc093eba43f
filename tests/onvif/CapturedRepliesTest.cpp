// Replies captured from real cameras (the npm package "onvif" 0.8.1 ships
// them as its test data; scripts/test_peers.sh unpacks it into the build
// folder), read by the typed readers: one row per operation with the
// values the reply carries. Many are not schema-valid (fields in the wrong
// namespace, undeclared prefixes, template markup between elements): the
// values must still come out.
#include "onvif/OnvifDeviceMessages.h"
#include "onvif/OnvifImagingMessages.h"
#include "onvif/OnvifMediaMessages.h"
#include "onvif/OnvifReply.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace {

// Reads the whole file, in binary, from the folder named by QM_ONVIF_CAPTURED.
std::string Captured(const std::string& file)
{
    std::ifstream in(std::string(QM_ONVIF_CAPTURED) + "/" + file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// One row: the captured file, and a check that runs on the reply's content node.
struct CapturedCase {
    const char* file;
    std::function<void(pugi::xml_node)> check;
};

class CapturedReplies : public testing::TestWithParam<CapturedCase> {
protected:
    // A missing folder skips every row, unless QUELLMARK_PEERS_REQUIRED is set; then the row
    // fails. Only the variable's presence is tested, so any value, even 0, makes it required.
    void SetUp() override
    {
        if (std::filesystem::is_directory(QM_ONVIF_CAPTURED))
            return;
        if (std::getenv("QUELLMARK_PEERS_REQUIRED"))
            FAIL() << "captured replies missing: " << QM_ONVIF_CAPTURED << " (scripts/test_peers.sh fetches them)";
        GTEST_SKIP() << "captured replies not fetched; run scripts/test_peers.sh on this build folder";
    }
};

TEST_P(CapturedReplies, GiveTheirValues)
{
    // The reply must parse and must not be a fault before the row's check reads it. The check is
    // the last step, so an ASSERT inside it, which only leaves the lambda, also ends the test.
    const OnvifReply reply(Captured(GetParam().file));
    ASSERT_TRUE(reply.Ok()) << reply.Error();
    ASSERT_FALSE(reply.IsFault());
    GetParam().check(reply.Content());
}

using namespace OnvifDeviceMessages;
using namespace OnvifMediaMessages;
using namespace OnvifImagingMessages;

// Each row reads its file through the reader for that operation and compares the values the file
// carries. Optional parts are asserted present before their members are read.
const CapturedCase kCases[] = {
    {"GetSystemDateAndTime.xml",
     [](pugi::xml_node r) {
         OnvifSystemDateTime t;
         ASSERT_TRUE(ReadSystemDateAndTime(r, &t));
         EXPECT_FALSE(t.ntp);
         EXPECT_TRUE(t.daylightSavings);
         EXPECT_EQ(t.timeZone, "MoroccoStandardTime0");
         // utc is optional, so its presence is asserted before the fields are read; the minute is
         // not checked.
         ASSERT_TRUE(t.utc);
         EXPECT_EQ(t.utc->year, 2014);
         EXPECT_EQ(t.utc->month, 12);
         EXPECT_EQ(t.utc->day, 24);
         EXPECT_EQ(t.utc->hour, 19);
         EXPECT_EQ(t.utc->second, 37);
     }},
    {"GetDeviceInformation.xml",
     [](pugi::xml_node r) {
         OnvifDeviceInformation i;
         ASSERT_TRUE(ReadDeviceInformation(r, &i));
         EXPECT_EQ(i.manufacturer, "Mockup Manufacturer");
         EXPECT_EQ(i.model, "Mockup Model");
         EXPECT_EQ(i.firmwareVersion, "Mockup_15_14_13");
         EXPECT_EQ(i.serialNumber, "00000000");
         EXPECT_EQ(i.hardwareId, "MOCKUP");
     }},
    {"GetServices.xml",
     [](pugi::xml_node r) {
         std::vector<OnvifServiceAddress> s;
         ASSERT_TRUE(ReadServices(r, &s));
         // At least three services are required before the second is indexed; the first must carry
         // version 2.42.
         ASSERT_GE(s.size(), 3u);
         EXPECT_EQ(s[0].ns, "http://www.onvif.org/ver10/device/wsdl");
         EXPECT_EQ(s[0].xaddr, "http://192.168.68.111/onvif/services");
         EXPECT_EQ(s[0].major, 2);
         EXPECT_EQ(s[0].minor, 42);
         EXPECT_EQ(s[1].ns, "http://www.onvif.org/ver10/media/wsdl");
     }},
    {"GetCapabilities.xml",
     [](pugi::xml_node r) {
         std::vector<OnvifServiceAddress> s;
         ASSERT_TRUE(ReadCapabilities(r, &s));
         ASSERT_FALSE(s.empty());
         EXPECT_EQ(s[0].ns, "http://www.onvif.org/ver10/device/wsdl");
         EXPECT_EQ(s[0].xaddr, "http://192.168.68.111/onvif/services");
     }},
    {"GetScopes.xml",
     [](pugi::xml_node r) {
         std::vector<std::string> s;
         ASSERT_TRUE(ReadScopes(r, &s));
         ASSERT_GE(s.size(), 2u);
         EXPECT_EQ(s[0], "onvif://www.onvif.org/Profile/Streaming");
         EXPECT_EQ(s[1], "onvif://www.onvif.org/type/video_encoder");
     }},
    {"GetHostname.xml",
     [](pugi::xml_node r) {
         std::string name;
         ASSERT_TRUE(ReadHostname(r, &name));
         EXPECT_EQ(name, "IPNC-RDK");
     }},
    {"device.GetNTP.xml",
     [](pugi::xml_node r) {
         OnvifNtp n;
         ASSERT_TRUE(ReadNtp(r, &n));
         EXPECT_FALSE(n.fromDhcp);
         EXPECT_EQ(n.servers, std::vector<std::string>{"192.168.1.168"});
     }},
    {"device.GetNetworkInterfaces.xml",
     [](pugi::xml_node r) {
         std::vector<OnvifNetworkInterface> n;
         ASSERT_TRUE(ReadNetworkInterfaces(r, &n));
         ASSERT_EQ(n.size(), 1u);
         EXPECT_EQ(n[0].token, "eth0");
         EXPECT_TRUE(n[0].enabled);
         EXPECT_EQ(n[0].hwAddress, "28:57:be:65:7d:d5");
         EXPECT_EQ(n[0].mtu, 1500);
         EXPECT_FALSE(n[0].dhcp);
         EXPECT_EQ(n[0].address, "192.168.68.111");
         EXPECT_EQ(n[0].prefixLength, 24);
     }},
    {"device.SetNetworkInterfaces.xml",
     [](pugi::xml_node r) {
         // reboot starts true, so the test shows that the reader wrote false instead of leaving
         // the value alone.
         bool reboot = true;
         ASSERT_TRUE(ReadRebootNeeded(r, &reboot));
         EXPECT_FALSE(reboot);
     }},
    {"device.GetDNS.xml",
     [](pugi::xml_node r) {
         OnvifDns d;
         ASSERT_TRUE(ReadDns(r, &d));
         EXPECT_EQ(d.servers, (std::vector<std::string>{"4.4.4.4", "8.8.8.8"}));
     }},
    {"device.GetNetworkDefaultGateway.xml",
     [](pugi::xml_node r) {
         std::vector<std::string> g;
         ASSERT_TRUE(ReadNetworkDefaultGateway(r, &g));
         EXPECT_EQ(g, std::vector<std::string>{"192.168.0.1"});
     }},
    {"device.GetUsers.xml",
     [](pugi::xml_node r) {
         std::vector<OnvifUserAccount> u;
         ASSERT_TRUE(ReadUsers(r, &u));
         ASSERT_EQ(u.size(), 2u);
         EXPECT_EQ(u[0].username, "admin");
         EXPECT_EQ(u[0].level, "Administrator");
         EXPECT_EQ(u[1].username, "operator");
     }},
    {"GetProfiles.xml",
     [](pugi::xml_node r) {
         std::vector<OnvifProfile> p;
         ASSERT_TRUE(ReadProfiles(r, &p));
         ASSERT_FALSE(p.empty());
         EXPECT_EQ(p[0].token, "main");
         EXPECT_TRUE(p[0].fixed);
         // videoSource and videoEncoder are optional parts of a profile, so each is asserted
         // before use.
         ASSERT_TRUE(p[0].videoSource);
         EXPECT_EQ(p[0].videoSource->sourceToken, "vidsrc0");
         EXPECT_EQ(p[0].videoSource->width, 1920);
         ASSERT_TRUE(p[0].videoEncoder);
         EXPECT_EQ(p[0].videoEncoder->encoding, "H264");
         EXPECT_EQ(p[0].videoEncoder->resolution.width, 1920);
         EXPECT_EQ(p[0].videoEncoder->resolution.height, 1080);
     }},
    {"media.GetVideoSources.xml",
     [](pugi::xml_node r) {
         std::vector<OnvifVideoSource> v;
         ASSERT_TRUE(ReadVideoSources(r, &v));
         ASSERT_EQ(v.size(), 1u);
         EXPECT_EQ(v[0].token, "vidsrc0");
         EXPECT_EQ(v[0].framerate, 30);
         EXPECT_EQ(v[0].resolution.height, 1080);
     }},
    {"media.GetVideoEncoderConfigurations.xml",
     [](pugi::xml_node r) {
         std::vector<OnvifVideoEncoderConfiguration> c;
         ASSERT_TRUE(ReadVideoEncoderConfigurations(r, &c));
         ASSERT_FALSE(c.empty());
         EXPECT_EQ(c[0].token, "main");
         EXPECT_EQ(c[0].quality, 6);
         EXPECT_EQ(c[0].frameRateLimit, 5);
         EXPECT_EQ(c[0].bitrateLimit, 512);
         EXPECT_EQ(c[0].govLength, 30);
         EXPECT_EQ(c[0].profile, "High");
         EXPECT_EQ(c[0].sessionTimeout, "PT60S");
     }},
    {"media.GetVideoEncoderConfigurationOptions.xml",
     [](pugi::xml_node r) {
         std::vector<OnvifEncoderOptions> o;
         ASSERT_TRUE(ReadVideoEncoderConfigurationOptions(r, &o));
         // Three encodings in file order, JPEG first and H264 last. For H264 the test reads the
         // second of its three resolutions and the upper bounds of its ranges.
         ASSERT_EQ(o.size(), 3u);
         EXPECT_EQ(o[0].encoding, "JPEG");
         EXPECT_EQ(o[2].encoding, "H264");
         ASSERT_EQ(o[2].resolutions.size(), 3u);
         EXPECT_EQ(o[2].resolutions[1].width, 1280);
         EXPECT_EQ(o[2].frameRate.max, 25);
         EXPECT_EQ(o[2].govLength.max, 25);
         EXPECT_EQ(o[2].quality.max, 100);
         EXPECT_EQ(o[2].profiles, std::vector<std::string>{"High"});
     }},
    {"GetStreamUri.xml",
     [](pugi::xml_node r) {
         std::string uri;
         ASSERT_TRUE(ReadUri(r, &uri));
         EXPECT_EQ(uri, "rtsp://192.168.68.111/h264main");
     }},
    {"GetSnapshotUri.xml",
     [](pugi::xml_node r) {
         std::string uri;
         ASSERT_TRUE(ReadUri(r, &uri));
         EXPECT_EQ(uri, "http://192.168.68.111/onvif-cgi/jpg/image.cgi?resolution=800x600&compression=20&camera=1");
     }},
    {"media.GetOSDOptions",
     [](pugi::xml_node r) {
         OnvifOsdOptions o;
         ASSERT_TRUE(ReadOsdOptions(r, &o));
         EXPECT_EQ(o.maximumOsds, 14);
         EXPECT_EQ(o.types, std::vector<std::string>{"Text"});
         EXPECT_EQ(o.positions, (std::vector<std::string>{"UpperLeft", "LowerLeft", "Custom"}));
         EXPECT_EQ(o.textTypes, (std::vector<std::string>{"Plain", "Date", "Time", "DateAndTime"}));
     }},
    {"imaging.GetImagingSettings.xml",
     [](pugi::xml_node r) {
         OnvifImagingSettings s;
         ASSERT_TRUE(ReadImagingSettings(r, &s));
         EXPECT_EQ(s.brightness, 255);
         EXPECT_EQ(s.saturation, 128);
         EXPECT_EQ(s.contrast, 128);
         EXPECT_EQ(s.sharpness, 128);
         // An IR cut filter absent from the reply leaves an empty string.
         EXPECT_TRUE(s.irCutFilter.empty());
     }},
    {"imaging.GetOptions.xml",
     [](pugi::xml_node r) {
         OnvifImagingOptions o;
         ASSERT_TRUE(ReadOptions(r, &o));
         ASSERT_TRUE(o.brightness);
         EXPECT_EQ(o.brightness->max, 255);
         ASSERT_TRUE(o.contrast);
         // Contrast is present and sharpness is not, so each range of the options is optional.
         EXPECT_FALSE(o.sharpness);
     }},
};

// Test names may hold only letters, digits and underscores, so every other character of the file
// name becomes an underscore: device.GetNTP.xml gives device_GetNTP_xml. The cast to unsigned char
// keeps isalnum defined for bytes above 0x7F.
INSTANTIATE_TEST_SUITE_P(Table, CapturedReplies, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<CapturedCase>& row) {
                             std::string name = row.param.file;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

TEST_P(CapturedReplies, AreNotTakenForAnotherOperation)
{
    const OnvifReply reply(Captured(GetParam().file));
    ASSERT_TRUE(reply.Ok());
    OnvifDeviceInformation information;
    // Every other reply must be refused by the device-information reader, so a reader accepts only
    // the operation it is for.
    if (std::string(GetParam().file) != "GetDeviceInformation.xml") {
        EXPECT_FALSE(ReadDeviceInformation(reply.Content(), &information));
    }
}

TEST(CapturedFault, ReadsTheReasonDespiteUndeclaredPrefixes)
{
    // This test is outside the fixture, so it checks the folder itself; it only skips, whatever
    // QUELLMARK_PEERS_REQUIRED says.
    if (!std::filesystem::is_directory(QM_ONVIF_CAPTURED))
        GTEST_SKIP() << "captured replies not fetched";
    const OnvifReply reply(Captured("Error.xml"));
    ASSERT_TRUE(reply.Ok()) << reply.Error();
    ASSERT_TRUE(reply.IsFault());
    // A fault reply still counts as Ok() with IsFault() true. This fault maps to Refused, with its
    // reason text read despite the undeclared prefixes.
    EXPECT_EQ(reply.Status().error, OnvifError::Refused);
    EXPECT_EQ(reply.Status().reason, "fault reason");
}

} // namespace
