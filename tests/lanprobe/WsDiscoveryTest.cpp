/*
 * Exercises the WS-Discovery wire code from end to end. A probe built by WsDiscovery is parsed
 * back, and ProbeMatches texts assembled by the helpers Matches and Answer are parsed into
 * WsdMessage records. ToDeviceInfo then turns each WsdProbeMatch into a DeviceSearchInfo, given
 * the sender's IPv4 address. The tests pin down which answers count as ONVIF devices, the caps on
 * kept scopes, types, addresses, matches and identifiers, how an XAddr URL yields an address and
 * port, how scope values are percent-decoded, and how long names are cut to the record's field on
 * a UTF-8 character boundary. Parse runs first, and ToDeviceInfo reads only the match it is
 * handed.
 */
#include "lanprobe/wire/WsDiscovery.h"
#include "net/NetAddress.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// Turns a dotted quad into the host-order number NetAddress::Parse yields. The result of the parse
// is not checked, so a literal that does not parse gives 0.
std::uint32_t Ip(const char* text)
{
    std::uint32_t address = 0;
    NetAddress::Parse(text, &address);
    return address;
}

// Builds a ProbeMatches with one match under the prefixes e, w and d. prefixNs is spliced into the
// Envelope start tag so a test can bind its own prefix for the Types value, and extraMatch is
// appended after the first ProbeMatch. The RelatesTo value is padded with spaces so parsing must
// trim it, and the name scope carries %20 so it must be decoded.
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

// Binds the prefix tdn to the ONVIF network namespace; the Types value tdn:NetworkVideoTransmitter
// only resolves once this declaration is in the envelope.
const char* kOnvifNs = R"(xmlns:tdn="http://www.onvif.org/ver10/network/wsdl")";

} // namespace

TEST(WsDiscovery, ProbeOfOursParsesAsAProbeForCameras)
{
    const std::string id = WsDiscovery::NewMessageId();
    // rfind from position 0 can only match at the start, so this checks the urn:uuid: prefix; the
    // next line checks that two calls give different identifiers.
    EXPECT_EQ(id.rfind("urn:uuid:", 0), 0u);
    EXPECT_NE(id, WsDiscovery::NewMessageId());
    const std::string probe = WsDiscovery::BuildProbe(id);
    WsdMessage message;
    // The probe must read back through the same parser that reads answers, so a change to
    // BuildProbe that breaks its XML fails here.
    ASSERT_TRUE(WsDiscovery::Parse(probe.data(), probe.size(), &message));
    EXPECT_EQ(message.kind, WsdMessage::Probe);
    EXPECT_EQ(message.messageId, id);
    ASSERT_EQ(message.probeTypes.size(), 1u);
    // Types come out in {namespace}local form, with the prefix already replaced by the namespace
    // it was bound to.
    EXPECT_EQ(message.probeTypes[0], "{http://www.onvif.org/ver10/network/wsdl}NetworkVideoTransmitter");
}

TEST(WsDiscovery, CameraWithSeveralXAddrsGivesOneRecord)
{
    // Three XAddrs: an IPv6 literal first, then two IPv4 ones, so the choice of address in
    // ToDeviceInfo can be traced.
    const std::string text = Matches("tdn:NetworkVideoTransmitter",
                                     "http://[fe80::1]/onvif/device_service http://10.0.0.7:8080/onvif/device_service "
                                     "http://192.168.5.9/onvif/device_service",
                                     kOnvifNs);
    WsdMessage message;
    ASSERT_TRUE(WsDiscovery::Parse(text.data(), text.size(), &message));
    EXPECT_EQ(message.kind, WsdMessage::ProbeMatches);
    // The spaces around the RelatesTo value written by Matches are trimmed.
    EXPECT_EQ(message.relatesTo, "urn:uuid:probe");
    ASSERT_EQ(message.matches.size(), 1u);
    const WsdProbeMatch& match = message.matches[0];
    EXPECT_TRUE(match.IsOnvifDevice()) << "the prefix is resolved, whatever its name";
    EXPECT_EQ(match.endpoint, "urn:uuid:cam");
    // All three XAddrs are kept in the match, the IPv6 one included; only ToDeviceInfo picks among
    // them.
    ASSERT_EQ(match.xaddrs.size(), 3u);

    DeviceSearchInfo info{};
    ASSERT_TRUE(WsDiscovery::ToDeviceInfo(match, Ip("192.168.5.9"), &info));
    EXPECT_STREQ(info.ip, "192.168.5.9") << "the sender's own address wins";
    EXPECT_EQ(info.httpPort, 80);
    // The test expects device type 19 here. factoryId comes from the name scope with %20 decoded,
    // kernelVersion from the hardware scope, and the MAC stays empty because the answer carries
    // none.
    EXPECT_EQ(info.deviceType, 19);
    EXPECT_STREQ(info.factoryId, "Gate Cam");
    EXPECT_STREQ(info.kernelVersion, "HW-1");
    EXPECT_STREQ(info.mac, "");
    // A sender that is not among the XAddrs falls back to the first IPv4 one, skipping the IPv6
    // literal, and its port 8080 is read from the URL; the same info is overwritten in place.
    ASSERT_TRUE(WsDiscovery::ToDeviceInfo(match, Ip("172.16.0.1"), &info));
    EXPECT_STREQ(info.ip, "10.0.0.7") << "else the first IPv4 one";
    EXPECT_EQ(info.httpPort, 8080);
}

namespace {

// A ProbeMatches as cameras, printers and PCs send them: other prefixes than
// ours, the Types element optional, namespaces declared where the maker chose.
std::string Answer(const std::string& typesElement, const std::string& scopes,
                   const std::string& messageId = "uuid:5c1a0e55-0001-4000-8000-000000000001",
                   const std::string& moreMatches = {})
{
    return R"(<?xml version="1.0" encoding="UTF-8"?>)"
           R"(<SOAP-ENV:Envelope xmlns:SOAP-ENV="http://www.w3.org/2003/05/soap-envelope" )"
           R"(xmlns:wsa="http://schemas.xmlsoap.org/ws/2004/08/addressing" )"
           R"(xmlns:wsdd="http://schemas.xmlsoap.org/ws/2005/04/discovery" )"
           R"(xmlns:tdn="http://www.onvif.org/ver10/network/wsdl" xmlns:tds="http://www.onvif.org/ver10/device/wsdl">)"
           R"(<SOAP-ENV:Header><wsa:MessageID>)" +
           messageId +
           R"(</wsa:MessageID><wsa:RelatesTo>urn:uuid:probe</wsa:RelatesTo>)"
           R"(<wsa:Action>http://schemas.xmlsoap.org/ws/2005/04/discovery/ProbeMatches</wsa:Action></SOAP-ENV:Header>)"
           R"(<SOAP-ENV:Body><wsdd:ProbeMatches><wsdd:ProbeMatch>)"
           R"(<wsa:EndpointReference><wsa:Address>urn:uuid:4a6f1d2e-0000-1000-8000-00408c1a2b3c</wsa:Address>)"
           R"(</wsa:EndpointReference>)" +
           typesElement + "<wsdd:Scopes>\n  " + scopes + "\n</wsdd:Scopes>" +
           R"(<wsdd:XAddrs>http://[fe80::240:8cff:fe1a:2b3c]/onvif/device_service )"
           R"(http://192.168.0.64/onvif/device_service</wsdd:XAddrs><wsdd:MetadataVersion>3</wsdd:MetadataVersion>)"
           R"(</wsdd:ProbeMatch>)" +
           moreMatches + "</wsdd:ProbeMatches></SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

// ONVIF scopes for the cases that rely on scopes alone; the name scope needs its %20 decoded.
const char* kCameraScopes = "onvif://www.onvif.org/type/video_encoder onvif://www.onvif.org/Profile/Streaming "
                            "onvif://www.onvif.org/name/Lobby%20East onvif://www.onvif.org/location/country/nowhere";

} // namespace

TEST(WsDiscovery, WhichAnswersAreOnvifDevices)
{
    struct Case {
        const char* what;
        std::string types;
        std::string scopes;
        bool listed;
    };
    const Case cases[] = {
        {"transmitter and device types", "<wsdd:Types>tdn:NetworkVideoTransmitter tds:Device</wsdd:Types>",
         kCameraScopes, true},
        {"transmitter under a prefix declared on Types",
         R"(<wsdd:Types xmlns:nv="http://www.onvif.org/ver10/network/wsdl">nv:NetworkVideoTransmitter</wsdd:Types>)",
         "", true},
        {"transmitter in the default namespace",
         R"(<wsdd:Types xmlns="http://www.onvif.org/ver10/network/wsdl">NetworkVideoTransmitter</wsdd:Types>)", "",
         true},
        {"no Types element, onvif scopes", "", kCameraScopes, true},
        {"empty Types, onvif scopes", "<wsdd:Types/>", kCameraScopes, true},
        {"maker's own type, onvif scopes",
         R"(<wsdd:Types xmlns:mk="http://maker.example/2011/discovery">mk:IPCamera</wsdd:Types>)", kCameraScopes, true},
        {"device type only, onvif scopes", "<wsdd:Types>tds:Device</wsdd:Types>", kCameraScopes, true},
        {"no Types element, other scopes only", "", "http://printer.example/location ldap:///ou=floor2", false},
        {"no Types, no scopes", "", "", false},
        {"maker's own type, no onvif scope",
         R"(<wsdd:Types xmlns:mk="http://maker.example/2011/discovery">mk:IPCamera</wsdd:Types>)",
         "http://maker.example/scope/camera", false},
        {"transmitter of another namespace, no onvif scope",
         R"(<wsdd:Types xmlns:x="http://example.com/not-onvif">x:NetworkVideoTransmitter</wsdd:Types>)", "", false},
        {"unprefixed transmitter without a default namespace", "<wsdd:Types>NetworkVideoTransmitter</wsdd:Types>", "",
         false},
        {"PC",
         R"(<wsdd:Types xmlns:wsdp="http://schemas.xmlsoap.org/ws/2006/02/devprof" )"
         R"(xmlns:pub="http://schemas.microsoft.com/windows/pub/2005/07">wsdp:Device pub:Computer</wsdd:Types>)",
         "", false},
        {"printer",
         R"(<wsdd:Types xmlns:wsdp="http://schemas.xmlsoap.org/ws/2006/02/devprof" )"
         R"(xmlns:wprt="http://schemas.microsoft.com/windows/2006/08/wdp/print">wsdp:Device wprt:PrintDeviceType)"
         R"(</wsdd:Types>)",
         "http://printer.example/floor2", false},
        {"printer that also carries an onvif scope",
         R"(<wsdd:Types xmlns:wsdp="http://schemas.xmlsoap.org/ws/2006/02/devprof" )"
         R"(xmlns:wprt="http://schemas.microsoft.com/windows/2006/08/wdp/print">wsdp:Device wprt:PrintDeviceType)"
         R"(</wsdd:Types>)",
         kCameraScopes, false},
        {"PC type alone, onvif scope",
         R"(<wsdd:Types xmlns:pub="http://schemas.microsoft.com/windows/pub/2005/07">pub:Computer</wsdd:Types>)",
         kCameraScopes, false},
    };
    for (const Case& c : cases) {
        const std::string text = Answer(c.types, c.scopes);
        WsdMessage message;
        ASSERT_TRUE(WsDiscovery::Parse(text.data(), text.size(), &message)) << c.what;
        ASSERT_EQ(message.matches.size(), 1u) << c.what;
        EXPECT_EQ(message.matches[0].IsOnvifDevice(), c.listed) << c.what;
        DeviceSearchInfo info{};
        ASSERT_TRUE(WsDiscovery::ToDeviceInfo(message.matches[0], Ip("192.168.0.64"), &info)) << c.what;
        EXPECT_STREQ(info.ip, "192.168.0.64") << c.what;
    }
}

TEST(WsDiscovery, AnswersBeyondTheLimitsKeepTheCamera)
{
    // 40 extra scopes, more than the 32 a match keeps.
    std::string manyScopes;
    for (int i = 0; i < 40; ++i)
        manyScopes += " onvif://www.onvif.org/extra/" + std::to_string(i);
    // One scope token of more than 600 bytes, longer than a kept scope may be.
    const std::string longToken = "onvif://www.onvif.org/location/" + std::string(600, 'x');
    std::string manyMatches;
    // 20 matches holding only XAddrs; with the camera's own match that makes 21, more than the 16
    // kept.
    for (int i = 0; i < 20; ++i)
        manyMatches += "<wsdd:ProbeMatch><wsdd:XAddrs>http://10.0.0." + std::to_string(i + 1) +
                       "/</wsdd:XAddrs></wsdd:ProbeMatch>";
    // An endpoint address of more than 600 bytes, built for the replacement further down.
    const std::string longAddress = "urn:uuid:" + std::string(600, 'a');
    std::string manyTypes;
    // 40 extra types after the transmitter, more than the 32 kept.
    for (int i = 0; i < 40; ++i)
        manyTypes += " tds:T" + std::to_string(i);
    std::string manyXAddrs;
    // 40 IPv6 XAddrs, more than the 32 kept, to push the IPv4 one out.
    for (int i = 0; i < 40; ++i)
        manyXAddrs += " http://[fe80::" + std::to_string(i + 1) + "]/onvif/device_service";
    const std::string transmitter = "<wsdd:Types>tdn:NetworkVideoTransmitter</wsdd:Types>";

    struct Case {
        const char* what;
        std::string text;
        std::size_t scopes; // kept
        const char* name;   // read from the kept scopes
    };
    const std::string nameScope = "onvif://www.onvif.org/name/Dock%2007";
    // Caps drop what lies past them, or a single oversize value, without failing the parse. A name
    // scope placed first survives the 32-scope cap; placed after 40 others it is cut, so no name
    // is read. The oversize token is dropped alone and the name scope after it stays, so 1 is
    // kept. A 600-byte MessageID yields an identifier of at most 512 bytes while RelatesTo is
    // still read.
    const Case cases[] = {
        {"more scopes than kept: the first 32 stay", Answer(transmitter, nameScope + manyScopes), 32, "Dock 07"},
        {"name scope past the kept ones is dropped", Answer(transmitter, manyScopes + " " + nameScope), 32, ""},
        {"a scope longer than kept is dropped alone", Answer(transmitter, longToken + " " + nameScope), 1, "Dock 07"},
        {"more types than kept",
         Answer("<wsdd:Types>tdn:NetworkVideoTransmitter" + manyTypes + "</wsdd:Types>", nameScope), 1, "Dock 07"},
        {"a long MessageID is dropped", Answer(transmitter, nameScope, std::string(600, 'm')), 1, "Dock 07"},
    };
    for (const Case& c : cases) {
        WsdMessage message;
        ASSERT_TRUE(WsDiscovery::Parse(c.text.data(), c.text.size(), &message)) << c.what;
        ASSERT_GE(message.matches.size(), 1u) << c.what;
        const WsdProbeMatch& match = message.matches[0];
        // The transmitter type comes first in every case, so it survives the type cap and the
        // answer stays an ONVIF device.
        EXPECT_TRUE(match.IsOnvifDevice()) << c.what;
        EXPECT_EQ(match.scopes.size(), c.scopes) << c.what;
        EXPECT_LE(match.types.size(), 32u) << c.what;
        EXPECT_EQ(message.relatesTo, "urn:uuid:probe") << c.what;
        EXPECT_LE(message.messageId.size(), 512u) << c.what;
        DeviceSearchInfo info{};
        ASSERT_TRUE(WsDiscovery::ToDeviceInfo(match, Ip("192.168.0.64"), &info)) << c.what;
        EXPECT_STREQ(info.factoryId, c.name) << c.what;
    }

    // More matches than kept: the first 16 stay.
    const std::string crowded = Answer(transmitter, nameScope, "urn:uuid:m", manyMatches);
    WsdMessage message;
    ASSERT_TRUE(WsDiscovery::Parse(crowded.data(), crowded.size(), &message));
    // The first 16 of the 21 matches are kept in document order, so the camera's own match is
    // still first.
    EXPECT_EQ(message.matches.size(), 16u);
    EXPECT_EQ(message.matches[0].endpoint, "urn:uuid:4a6f1d2e-0000-1000-8000-00408c1a2b3c");

    // An endpoint address longer than kept is left empty; the camera stays.
    std::string longEndpoint = Answer(transmitter, nameScope);
    // 45 is the length of the camera's address (9 for urn:uuid:, 36 for the uuid), so the whole
    // address is replaced.
    longEndpoint.replace(longEndpoint.find("urn:uuid:4a6f"), 45, longAddress);
    // message is reused: Parse must replace the 16 matches of the previous text, as the size check
    // below shows.
    ASSERT_TRUE(WsDiscovery::Parse(longEndpoint.data(), longEndpoint.size(), &message));
    ASSERT_EQ(message.matches.size(), 1u);
    EXPECT_EQ(message.matches[0].endpoint, "");

    // Many IPv6 XAddrs before the IPv4 one: the IPv4 one is past the kept ones.
    std::string crowdedXAddrs = Answer(transmitter, nameScope);
    // 13 is the length of "<wsdd:XAddrs>", so the 40 IPv6 addresses go before the two that were
    // there. That makes 42 in all, and the 32 kept are all IPv6.
    crowdedXAddrs.replace(crowdedXAddrs.find("<wsdd:XAddrs>") + 13, 0, manyXAddrs + " ");
    ASSERT_TRUE(WsDiscovery::Parse(crowdedXAddrs.data(), crowdedXAddrs.size(), &message));
    ASSERT_EQ(message.matches.size(), 1u);
    EXPECT_EQ(message.matches[0].xaddrs.size(), 32u);
    DeviceSearchInfo info{};
    EXPECT_FALSE(WsDiscovery::ToDeviceInfo(message.matches[0], Ip("192.168.0.64"), &info));
}

TEST(WsDiscovery, XAddrsAndScopes)
{
    struct Case {
        const char* url;
        bool ok;
        const char* ip;
        int port;
    };
    // Accepted: http or https with a dotted quad, with a default port of 80 or 443 or an explicit
    // port from 1 to 65535. Rejected: port 0, 65536 or empty, a host name, an IPv6 literal,
    // another scheme, or an address of three parts.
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
    // A truncated escape such as %2 stays as written, %00 is dropped instead of putting a NUL into
    // the value, and a key with no matching scope gives an empty string.
    const std::vector<std::string> scopes = {"onvif://www.onvif.org/name/A%20B%2",
                                             "onvif://www.onvif.org/hardware/X%00Y"};
    EXPECT_EQ(WsDiscovery::ScopeValue(scopes, "name"), "A B%2");
    EXPECT_EQ(WsDiscovery::ScopeValue(scopes, "hardware"), "XY");
    EXPECT_EQ(WsDiscovery::ScopeValue(scopes, "location"), "");
}

TEST(WsDiscovery, LongNamesAreCutToTheRecordOnACharacterBoundary)
{
    // Only the match's IPv4 XAddr is needed from this parse; each case copies the match and swaps
    // in its own name scope.
    const std::string text = Matches("tdn:NetworkVideoTransmitter", "http://10.0.0.7/x", kOnvifNs);
    WsdMessage message;
    ASSERT_TRUE(WsDiscovery::Parse(text.data(), text.size(), &message));
    struct Case {
        std::string character; // repeated to a name longer than the field
        std::size_t kept;      // bytes in the 63 the field holds
    };
    // The field holds 63 bytes before its terminator, and the cut backs off to the last whole
    // character. 31 two-byte characters give 62, 21 three-byte ones give 63, and 15 four-byte ones
    // give 60. For the mixed case, 15 repeats of the four-byte unit plus ab give 62, with the next
    // two-byte character left out.
    const Case cases[] = {
        {"n", 63},
        {"\xD0\x96", 62},         // Cyrillic, two bytes
        {"\xE9\x96\x80", 63},     // CJK, three bytes
        {"\xF0\x9F\x93\xB7", 60}, // outside the BMP, four bytes
        {"ab\xD0\x96", 62},       // a two-byte character across the end
    };
    for (const Case& c : cases) {
        std::string name;
        // The name grows past 100 bytes, well past the field, and always ends on a whole
        // character.
        while (name.size() < 100)
            name += c.character;
        std::string encoded;
        // Each byte is percent-encoded as %XX, and the 4-byte buffer holds the percent sign, two
        // hex digits and the terminator. The name therefore reaches the record only through
        // ScopeValue's decoding.
        for (unsigned char byte : name) {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
            encoded += escaped;
        }
        WsdProbeMatch match = message.matches[0];
        match.scopes = {"onvif://www.onvif.org/name/" + encoded};
        DeviceSearchInfo info{};
        ASSERT_TRUE(WsDiscovery::ToDeviceInfo(match, 0, &info));
        EXPECT_EQ(std::string(info.factoryId), name.substr(0, c.kept)) << c.character;
    }
    WsdProbeMatch match = message.matches[0];
    // With only an IPv6 XAddr there is no address for the record, and ToDeviceInfo fails whatever
    // the scopes hold.
    match.xaddrs = {"http://[fe80::1]/"};
    DeviceSearchInfo info{};
    EXPECT_FALSE(WsDiscovery::ToDeviceInfo(match, 0, &info)) << "no IPv4 address";
}
