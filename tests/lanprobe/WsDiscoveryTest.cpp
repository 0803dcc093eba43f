#include "lanprobe/wire/WsDiscovery.h"
#include "net/NetAddress.h"

#include <gtest/gtest.h>

namespace {

std::uint32_t Ip(const char* text)
{
    std::uint32_t address = 0;
    NetAddress::Parse(text, &address);
    return address;
}

std::string Matches(const std::string& types, const std::string& xaddrs, const std::string& prefixNs,
                    const std::string& extraMatch = {})
{
    return R"(<?xml version="1.0"?><e:Envelope xmlns:e="http://www.w3.org/2003/05/soap-envelope" )"
           R"(xmlns:w="http://schemas.xmlsoap.org/ws/2004/08/addressing" )"
           R"(xmlns:d="http://schemas.xmlsoap.org/ws/2005/04/discovery" )" +
           prefixNs +
           R"(><e:Header><w:MessageID>urn:uuid:m1</w:MessageID><w:RelatesTo> urn:uuid:probe </w:RelatesTo>)"
           R"(</e:Header><e:Body><d:ProbeMatches><d:ProbeMatch><w:EndpointReference><w:Address>urn:uuid:cam)"
           R"(</w:Address></w:EndpointReference><d:Types>)" +
           types + "</d:Types><d:Scopes>onvif://www.onvif.org/name/Gate%20Cam onvif://www.onvif.org/hardware/HW-1" +
           "</d:Scopes><d:XAddrs>" + xaddrs + "</d:XAddrs></d:ProbeMatch>" + extraMatch +
           "</d:ProbeMatches></e:Body></e:Envelope>";
}

const char* kOnvifNs = R"(xmlns:tdn="http://www.onvif.org/ver10/network/wsdl")";

} // namespace

TEST(WsDiscovery, ProbeOfOursParsesAsAProbeForCameras)
{
    const std::string id = WsDiscovery::NewMessageId();
    EXPECT_EQ(id.rfind("urn:uuid:", 0), 0u);
    EXPECT_NE(id, WsDiscovery::NewMessageId());
    const std::string probe = WsDiscovery::BuildProbe(id);
    WsdMessage message;
    ASSERT_TRUE(WsDiscovery::Parse(probe.data(), probe.size(), &message));
    EXPECT_EQ(message.kind, WsdMessage::Probe);
    EXPECT_EQ(message.messageId, id);
    ASSERT_EQ(message.probeTypes.size(), 1u);
    EXPECT_EQ(message.probeTypes[0], "{http://www.onvif.org/ver10/network/wsdl}NetworkVideoTransmitter");
}

TEST(WsDiscovery, CameraWithSeveralXAddrsGivesOneRecord)
{
    const std::string text = Matches("tdn:NetworkVideoTransmitter",
                                     "http://[fe80::1]/onvif/device_service http://10.0.0.7:8080/onvif/device_service "
                                     "http://192.168.5.9/onvif/device_service",
                                     kOnvifNs);
    WsdMessage message;
    ASSERT_TRUE(WsDiscovery::Parse(text.data(), text.size(), &message));
    EXPECT_EQ(message.kind, WsdMessage::ProbeMatches);
    EXPECT_EQ(message.relatesTo, "urn:uuid:probe");
    ASSERT_EQ(message.matches.size(), 1u);
    const WsdProbeMatch& match = message.matches[0];
    EXPECT_TRUE(match.IsVideoTransmitter()) << "the prefix is resolved, whatever its name";
    EXPECT_EQ(match.endpoint, "urn:uuid:cam");
    ASSERT_EQ(match.xaddrs.size(), 3u);

    DeviceSearchInfo info{};
    ASSERT_TRUE(WsDiscovery::ToDeviceInfo(match, Ip("192.168.5.9"), &info));
    EXPECT_STREQ(info.ip, "192.168.5.9") << "the sender's own address wins";
    EXPECT_EQ(info.httpPort, 80);
    EXPECT_EQ(info.deviceType, 19);
    EXPECT_STREQ(info.factoryId, "Gate Cam");
    EXPECT_STREQ(info.kernelVersion, "HW-1");
    EXPECT_STREQ(info.mac, "");
    ASSERT_TRUE(WsDiscovery::ToDeviceInfo(match, Ip("172.16.0.1"), &info));
    EXPECT_STREQ(info.ip, "10.0.0.7") << "else the first IPv4 one";
    EXPECT_EQ(info.httpPort, 8080);
}

TEST(WsDiscovery, OtherTypesAreNotCameras)
{
    struct Case {
        std::string types;
        std::string ns;
    };
    const Case cases[] = {
        {"wsdp:Device pub:Computer", R"(xmlns:wsdp="http://schemas.xmlsoap.org/ws/2006/02/devprof")"},
        {"tdn:NetworkVideoTransmitter", R"(xmlns:tdn="http://example.com/not-onvif")"},
        {"NetworkVideoTransmitter", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        const std::string text = Matches(c.types, "http://10.0.0.7/x", c.ns);
        WsdMessage message;
        ASSERT_TRUE(WsDiscovery::Parse(text.data(), text.size(), &message)) << c.types;
        ASSERT_EQ(message.matches.size(), 1u);
        EXPECT_FALSE(message.matches[0].IsVideoTransmitter()) << c.types << " " << c.ns;
    }
}

TEST(WsDiscovery, HostileOrBrokenDocumentsAreRefused)
{
    const std::string entities = R"(<?xml version="1.0"?><!DOCTYPE e [<!ENTITY a "aaaa"><!ENTITY b "&a;&a;&a;">]>)"
                                 R"(<e:Envelope xmlns:e="x"><e:Body>&b;</e:Body></e:Envelope>)";
    const std::string external = R"(<?xml version="1.0"?><!DOCTYPE e SYSTEM "http://10.0.0.1/x.dtd"><e/>)";
    std::string manyMatches;
    for (int i = 0; i < 17; ++i)
        manyMatches += "<d:ProbeMatch><d:XAddrs>http://10.0.0.1/</d:XAddrs></d:ProbeMatch>";
    const std::string tooMany = Matches("tdn:NetworkVideoTransmitter", "http://10.0.0.7/x", kOnvifNs, manyMatches);
    std::string manyTokens;
    for (int i = 0; i < 40; ++i)
        manyTokens += "http://10.0.0." + std::to_string(i) + "/ ";
    const std::string tooManyTokens = Matches("tdn:NetworkVideoTransmitter", manyTokens, kOnvifNs);
    const std::string cases[] = {entities,
                                 external,
                                 tooMany,
                                 tooManyTokens,
                                 "",
                                 "not xml",
                                 "<a><b></a>",
                                 R"(<?xml version="1.0"?><Other/>)",
                                 std::string(WsDiscovery::kMaxDatagram + 1, ' ')};
    for (const std::string& text : cases) {
        WsdMessage message;
        EXPECT_FALSE(WsDiscovery::Parse(text.data(), text.size(), &message)) << text.substr(0, 60);
    }
}

TEST(WsDiscovery, XAddrsAndScopes)
{
    struct Case {
        const char* url;
        bool ok;
        const char* ip;
        int port;
    };
    const Case cases[] = {
        {"http://10.1.2.3/onvif", true, "10.1.2.3", 80},
        {"https://10.1.2.3/onvif", true, "10.1.2.3", 443},
        {"http://10.1.2.3:8000", true, "10.1.2.3", 8000},
        {"http://10.1.2.3:0/", false, "", 0},
        {"http://10.1.2.3:65536/", false, "", 0},
        {"http://10.1.2.3:/", false, "", 0},
        {"http://camera.local/onvif", false, "", 0},
        {"http://[fe80::1]/onvif", false, "", 0},
        {"ftp://10.1.2.3/", false, "", 0},
        {"http://10.1.2/", false, "", 0},
    };
    for (const Case& c : cases) {
        std::uint32_t address = 0;
        int port = 0;
        EXPECT_EQ(WsDiscovery::ParseXAddr(c.url, &address, &port), c.ok) << c.url;
        if (c.ok) {
            EXPECT_EQ(NetAddress::Format(address), c.ip);
            EXPECT_EQ(port, c.port);
        }
    }
    const std::vector<std::string> scopes = {"onvif://www.onvif.org/name/A%20B%2",
                                             "onvif://www.onvif.org/hardware/X%00Y"};
    EXPECT_EQ(WsDiscovery::ScopeValue(scopes, "name"), "A B%2");
    EXPECT_EQ(WsDiscovery::ScopeValue(scopes, "hardware"), "XY");
    EXPECT_EQ(WsDiscovery::ScopeValue(scopes, "location"), "");
}

TEST(WsDiscovery, LongNamesAreCutToTheRecord)
{
    const std::string name(200, 'n');
    const std::string text = Matches("tdn:NetworkVideoTransmitter", "http://10.0.0.7/x", kOnvifNs);
    WsdMessage message;
    ASSERT_TRUE(WsDiscovery::Parse(text.data(), text.size(), &message));
    WsdProbeMatch match = message.matches[0];
    match.scopes = {"onvif://www.onvif.org/name/" + name};
    DeviceSearchInfo info{};
    ASSERT_TRUE(WsDiscovery::ToDeviceInfo(match, 0, &info));
    EXPECT_EQ(std::string(info.factoryId), name.substr(0, 63));
    match.xaddrs = {"http://[fe80::1]/"};
    EXPECT_FALSE(WsDiscovery::ToDeviceInfo(match, 0, &info)) << "no IPv4 address";
}
