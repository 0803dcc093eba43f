// Every kind of request the library sends, written as sent (with a
// WS-Security header) and checked by the published schemas' checker
// (validate.py beside the schemas, Debian's python3-xmlschema).
#include "onvif/OnvifDeviceMessages.h"
#include "onvif/OnvifImagingMessages.h"
#include "onvif/OnvifMediaMessages.h"
#include "onvif/WsUsernameToken.h"

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <vector>

namespace {

using Request = std::unique_ptr<OnvifRequest>;

// The token and name contain "<", ">" and "&", so a request that did not escape them would fail
// the schema check.
OnvifVideoEncoderConfiguration Encoder(const char* encoding)
{
    OnvifVideoEncoderConfiguration value;
    value.token = "enc<0>";
    value.name = "main & sub";
    value.encoding = encoding;
    value.resolution = {1920, 1080};
    value.quality = 4.5;
    value.frameRateLimit = 25;
    value.bitrateLimit = 4096;
    value.govLength = 50;
    return value;
}

// The text holds a closing tag, and x is negative, so both escaping and signed number output reach
// the checker; the position is left to the caller so both position forms are produced.
OnvifOsdConfig Osd(const char* position)
{
    OnvifOsdConfig osd;
    osd.token = "osd1";
    osd.videoSourceConfigurationToken = "vsc0";
    osd.type = "Text";
    osd.textType = "Plain";
    osd.plainText = "Gate </tt:PlainText> 3";
    osd.position = position;
    osd.x = -0.5;
    osd.y = 0.9;
    return osd;
}

// One of each request, and each variant whose XML differs.
std::vector<Request> EveryRequest()
{
    namespace D = OnvifDeviceMessages;
    namespace M = OnvifMediaMessages;
    namespace I = OnvifImagingMessages;
    // Where one call has variants that write different XML (manual or NTP time, DHCP or fixed
    // address, set or empty server lists), each variant is added, so every element form is
    // checked.
    std::vector<Request> all;
    all.push_back(D::GetSystemDateAndTime());
    OnvifSystemDateTime manual;
    manual.timeZone = "CET-1CEST,M3.5.0,M10.5.0/3";
    manual.utc = OnvifDateTime{2024, 2, 29, 23, 59, 58};
    all.push_back(D::SetSystemDateAndTime(manual));
    OnvifSystemDateTime ntp;
    ntp.ntp = true;
    ntp.timeZone = "UTC0";
    all.push_back(D::SetSystemDateAndTime(ntp));
    all.push_back(D::GetServices());
    all.push_back(D::GetCapabilities());
    all.push_back(D::GetDeviceInformation());
    all.push_back(D::GetScopes());
    all.push_back(D::GetHostname());
    all.push_back(D::GetNtp());
    // Both values of the flag are sent: servers are listed only with false, and the list is empty
    // with true.
    all.push_back(D::SetNtp({false, {"10.0.0.1", "pool.ntp.example"}}));
    all.push_back(D::SetNtp({true, {}}));
    all.push_back(D::GetNetworkInterfaces());
    OnvifNetworkInterface manualAddress;
    manualAddress.token = "eth0";
    manualAddress.enabled = true;
    manualAddress.address = "192.168.1.64";
    manualAddress.prefixLength = 24;
    manualAddress.mtu = 1500;
    all.push_back(D::SetNetworkInterfaces(manualAddress));
    OnvifNetworkInterface dhcp = manualAddress;
    dhcp.dhcp = true;
    all.push_back(D::SetNetworkInterfaces(dhcp));
    all.push_back(D::GetDns());
    all.push_back(D::SetDns({false, {"192.168.1.1", "8.8.8.8"}}));
    all.push_back(D::SetDns({true, {}}));
    all.push_back(D::GetNetworkDefaultGateway());
    all.push_back(D::SetNetworkDefaultGateway({"192.168.1.1"}));
    all.push_back(D::GetNetworkProtocols());
    all.push_back(D::SetNetworkProtocols({{"HTTP", true, {80, 8080}}, {"RTSP", true, {554}}}));
    all.push_back(D::GetUsers());
    all.push_back(D::SetUser("admin", "n3w&<pass>", "Administrator"));
    all.push_back(D::SystemReboot());
    all.push_back(D::StartFirmwareUpgrade());
    all.push_back(D::UpgradeSystemFirmware("cid:firmware@example"));
    // Each media request is built for both services because their XML differs.
    for (OnvifService media : {OnvifService::Media, OnvifService::Media2}) {
        all.push_back(M::GetProfiles(media));
        all.push_back(M::GetVideoEncoderConfigurations(media));
        all.push_back(M::GetVideoEncoderConfigurationOptions(media, "enc0"));
        all.push_back(M::SetVideoEncoderConfiguration(media, Encoder("H264")));
        all.push_back(M::SetVideoEncoderConfiguration(media, Encoder("JPEG")));
        all.push_back(M::GetStreamUri(media, "profile_1"));
        all.push_back(M::GetSnapshotUri(media, "profile_1"));
        all.push_back(M::GetOsds(media, "vsc0"));
        all.push_back(M::GetOsdOptions(media, "vsc0"));
        all.push_back(M::SetOsd(media, Osd("Custom")));
        all.push_back(M::CreateOsd(media, Osd("UpperLeft")));
        all.push_back(M::DeleteOsd(media, "osd1"));
    }
    // H265 is sent only in the Media2 form.
    all.push_back(M::SetVideoEncoderConfiguration(OnvifService::Media2, Encoder("H265")));
    all.push_back(M::GetVideoSources());
    all.push_back(I::GetImagingSettings("src0"));
    all.push_back(I::GetOptions("src0"));
    OnvifImagingSettings imaging;
    imaging.brightness = 50;
    imaging.contrast = 40.5;
    imaging.saturation = 60;
    imaging.sharpness = 10;
    imaging.irCutFilter = "AUTO";
    imaging.backlightMode = "ON";
    imaging.backlightLevel = 3;
    imaging.wdrMode = "ON";
    imaging.wdrLevel = 70;
    all.push_back(I::SetImagingSettings("src0", imaging));
    // An all-default settings value checks the smallest form of the request.
    all.push_back(I::SetImagingSettings("src0", OnvifImagingSettings{}));
    return all;
}

TEST(RequestSchema, EveryRequestKindIsValid)
{
    // With no checker present, the test is skipped, unless QUELLMARK_PEERS_REQUIRED is set; then
    // it fails. FAIL() returns from the test, so the skip is not reached in that case.
    const std::string checker = std::string(QM_ONVIF_SCHEMAS) + "/validate.py";
    if (!std::filesystem::exists(checker)) {
        if (std::getenv("QUELLMARK_PEERS_REQUIRED"))
            FAIL() << "schema checker missing: " << checker;
        GTEST_SKIP() << "ONVIF schemas not found at " << QM_ONVIF_SCHEMAS;
    }
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // One token made with the current time signs every envelope, so each file carries the same
    // security header.
    const WsUsernameToken token = WsUsernameToken::Make("admin", "pw", std::chrono::system_clock::now());
    QStringList arguments{QString::fromStdString(checker)};
    std::set<std::string> kinds;
    // The running number keeps file names unique and ordered, and its final value is the count of
    // files the checker must report as valid.
    int n = 0;
    for (const Request& request : EveryRequest()) {
        // Collects distinct actions; media requests sent for both services add distinct entries to
        // this set.
        kinds.insert(request->Action());
        const std::string path =
            folder.filePath(QString::fromStdString(std::to_string(n++) + "-" + request->Operation() + ".xml"))
                .toStdString();
        // The temporary stream is flushed and closed at the end of this statement, before the
        // checker is started.
        std::ofstream(path) << request->Envelope(&token);
        arguments << QString::fromStdString(path);
    }
    EXPECT_GE(kinds.size(), 45u);
    QProcess check;
    check.setProcessChannelMode(QProcess::MergedChannels);
    // All files go to one checker run; the process gets up to 240 s.
    check.start("/usr/bin/python3", arguments);
    ASSERT_TRUE(check.waitForFinished(240000));
    const QByteArray output = check.readAll();
    EXPECT_EQ(check.exitCode(), 0) << output.toStdString();
    // "VALID" also matches inside "INVALID". Requiring zero INVALID first is what makes the VALID
    // count equal to one line per valid file, which must be exactly n.
    EXPECT_EQ(output.count("INVALID"), 0);
    EXPECT_EQ(output.count("VALID"), n) << output.toStdString();
}

} // namespace
