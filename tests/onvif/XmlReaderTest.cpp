// Reading device XML: elements by namespace whatever the prefix, and the
// hostile replies that must be refused whole (or read without harm).
#include "onvif/OnvifReply.h"
#include "onvif/XmlReader.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The namespace bound to the tt prefix in ONVIF replies.
constexpr const char* kTt = "http://www.onvif.org/ver10/schema";

// Builds depth open tags and then depth closing tags; for example, Nested(2) gives
// "<a><a></a></a>".
std::string Nested(int depth)
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "<a>";
    for (int i = 0; i < depth; ++i)
        text += "</a>";
    return text;
}

TEST(XmlReader, MatchesByNamespaceWhateverThePrefix)
{
    // Three Width elements in three namespaces: prefixed tt, the default urn:default, and
    // urn:other under prefix q. The spaces around 1920 must not stop the integer read. A null
    // namespace matches all three.
    const XmlReader xml(R"(<r xmlns:x="http://www.onvif.org/ver10/schema" xmlns="urn:default">
        <x:Width> 1920 </x:Width><Width>5</Width><q:Width xmlns:q="urn:other">7</q:Width></r>)");
    ASSERT_TRUE(xml.Ok()) << xml.Error();
    int width = 0;
    ASSERT_TRUE(XmlReader::ChildInt(xml.Root(), kTt, "Width", &width));
    EXPECT_EQ(width, 1920);
    EXPECT_EQ(XmlReader::Children(xml.Root(), kTt, "Width").size(), 1u);
    EXPECT_EQ(XmlReader::Children(xml.Root(), "urn:default", "Width").size(), 1u);
    EXPECT_EQ(XmlReader::Children(xml.Root(), nullptr, "Width").size(), 3u);
}

TEST(XmlReader, NumbersThatAreNotNumbersAreNotRead)
{
    // Trailing letters, an empty element and a missing element all fail, and they leave the output
    // unchanged (still -1). A leading plus sign is accepted for integers, and exponent notation is
    // accepted for doubles (2.5e1 is 25).
    const XmlReader xml("<r><a>12x</a><b></b><c>+4</c><d>2.5e1</d></r>");
    ASSERT_TRUE(xml.Ok());
    int value = -1;
    EXPECT_FALSE(XmlReader::ChildInt(xml.Root(), nullptr, "a", &value));
    EXPECT_FALSE(XmlReader::ChildInt(xml.Root(), nullptr, "b", &value));
    EXPECT_FALSE(XmlReader::ChildInt(xml.Root(), nullptr, "missing", &value));
    EXPECT_EQ(value, -1);
    EXPECT_TRUE(XmlReader::ChildInt(xml.Root(), nullptr, "c", &value));
    EXPECT_EQ(value, 4);
    double real = 0;
    EXPECT_TRUE(XmlReader::ChildDouble(xml.Root(), nullptr, "d", &real));
    EXPECT_DOUBLE_EQ(real, 25.0);
}

// refused means the reader reports not Ok.
struct HostileCase {
    const char* name;
    std::string text;
    bool refused;
};

class HostileXml : public testing::TestWithParam<HostileCase> {};

TEST_P(HostileXml, IsRefusedWholeOrReadHarmlessly)
{
    const HostileCase& c = GetParam();
    const XmlReader xml(c.text);
    // A refused document must leave no partial tree: Root is null and Error says why.
    EXPECT_EQ(!xml.Ok(), c.refused) << xml.Error();
    if (c.refused) {
        EXPECT_FALSE(xml.Root());
        EXPECT_FALSE(xml.Error().empty());
    }
}

// The entities nest: lol3 expands to ten lol2, each of which expands to ten lol, so one reference
// becomes 100 copies. The document must be refused, not expanded.
const std::string kBomb = R"(<?xml version="1.0"?><!DOCTYPE lolz [<!ENTITY lol "lol">
<!ENTITY lol2 "&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;">
<!ENTITY lol3 "&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;">]><lolz>&lol3;</lolz>)";
// An entity that names a local file must be refused rather than read.
const std::string kExternal =
    R"(<?xml version="1.0"?><!DOCTYPE r [<!ENTITY x SYSTEM "file:///etc/passwd">]><r>&x;</r>)";
// SOAP-ENV and tds are used but never declared, and only s is declared. The reader still accepts
// the document.
const std::string kUndeclaredPrefix = R"(<SOAP-ENV:Envelope xmlns:s="http://www.w3.org/2003/05/soap-envelope">
    <SOAP-ENV:Body><tds:GetHostnameResponse/></SOAP-ENV:Body></SOAP-ENV:Envelope>)";

// The cap itself is allowed and one level more is refused. 200000 levels must also be refused
// cleanly. An undeclared entity reference without a DOCTYPE is accepted and kept as text.
INSTANTIATE_TEST_SUITE_P(
    Table, HostileXml,
    testing::Values(HostileCase{"entity_bomb", kBomb, true}, HostileCase{"external_entity", kExternal, true},
                    HostileCase{"deep_nesting", Nested(XmlReader::kMaxDepth + 1), true},
                    HostileCase{"very_deep_nesting", Nested(200000), true},
                    HostileCase{"nesting_at_the_cap", Nested(XmlReader::kMaxDepth), false},
                    HostileCase{"ten_megabytes", "<r>" + std::string(10 * 1024 * 1024, 'x') + "</r>", true},
                    HostileCase{"truncated", "<r><a>1</a><b>", true}, HostileCase{"empty", "", true},
                    HostileCase{"not_xml", "HTTP/1.1 200 OK", true},
                    HostileCase{"entity_reference_without_doctype", "<r>&lol;</r>", false},
                    HostileCase{"undeclared_prefixes", kUndeclaredPrefix, false}),
    [](const testing::TestParamInfo<HostileCase>& row) { return std::string(row.param.name); });

TEST(XmlReader, EntitiesAreNeverExpanded)
{
    // The unknown reference stays as written, while the predefined &amp; becomes "&".
    const XmlReader xml("<r>&lol;&amp;</r>");
    ASSERT_TRUE(xml.Ok());
    EXPECT_EQ(XmlReader::Text(xml.Root()), "&lol;&");
}

TEST(OnvifReply, UndeclaredPrefixesStillYieldTheContent)
{
    // Even with undeclared prefixes, the reply finds the first element inside the body by local
    // name.
    const OnvifReply reply(kUndeclaredPrefix);
    ASSERT_TRUE(reply.Ok()) << reply.Error();
    EXPECT_EQ(XmlReader::LocalName(reply.Content()), "GetHostnameResponse");
}

// reason is the text the status must carry; it is empty where the fault's own text is dropped.
struct FaultCase {
    const char* name;
    const char* fault;
    OnvifError error;
    const char* reason;
};

class SoapFaults : public testing::TestWithParam<FaultCase> {};

TEST_P(SoapFaults, BecomeWordsThePageCanShow)
{
    // Declares e as the SOAP 1.2 namespace and ter as the ONVIF error namespace, so subcodes
    // written as ter:... resolve.
    const std::string text = std::string(R"(<e:Envelope xmlns:e="http://www.w3.org/2003/05/soap-envelope"
        xmlns:ter="http://www.onvif.org/ver10/error"><e:Body>)") +
                             GetParam().fault + "</e:Body></e:Envelope>";
    const OnvifReply reply(text);
    ASSERT_TRUE(reply.IsFault());
    EXPECT_EQ(reply.Status().error, GetParam().error);
    EXPECT_EQ(reply.Status().reason, GetParam().reason);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SoapFaults,
    testing::Values(
        FaultCase{"not_authorized",
                  "<e:Fault><e:Code><e:Value>e:Sender</e:Value><e:Subcode><e:Value>ter:NotAuthorized</e:Value>"
                  "</e:Subcode></e:Code><e:Reason><e:Text>Sender not authorized</e:Text></e:Reason></e:Fault>",
                  OnvifError::WrongLogin, ""},
        FaultCase{"action_not_supported",
                  "<e:Fault><e:Code><e:Value>e:Receiver</e:Value><e:Subcode><e:Value>ter:ActionNotSupported"
                  "</e:Value></e:Subcode></e:Code><e:Reason><e:Text>no OSDs</e:Text></e:Reason></e:Fault>",
                  OnvifError::NotSupported, "no OSDs"},
        FaultCase{"invalid_value",
                  "<e:Fault><e:Code><e:Value>e:Sender</e:Value><e:Subcode><e:Value>ter:InvalidArgVal</e:Value>"
                  "<e:Subcode><e:Value>ter:ConfigModify</e:Value></e:Subcode></e:Subcode></e:Code>"
                  "<e:Reason><e:Text xml:lang=\"en\"> Bitrate out of range </e:Text></e:Reason></e:Fault>",
                  OnvifError::Refused, "Bitrate out of range"},
        FaultCase{"soap11", "<e:Fault><faultcode>s:Client</faultcode><faultstring>bad hostname</faultstring></e:Fault>",
                  OnvifError::Refused, "bad hostname"}),
    [](const testing::TestParamInfo<FaultCase>& row) { return std::string(row.param.name); });

} // namespace
