/*
 * Checks that SoapRequest reads a SOAP 1.2 envelope into an operation name, its namespace and a
 * WS-Security UsernameToken, whatever prefixes the sender chose. It must also refuse malformed,
 * entity-bearing, too deep or too large input, always with an error message.
 */
#include "sim/onvif/SoapRequest.h"

#include <gtest/gtest.h>

namespace {

const std::string kEnvelopeOpen = R"(<s:Envelope xmlns:s="http://www.w3.org/2003/05/soap-envelope">)";

std::string Envelope(const std::string& header, const std::string& body)
{
    return kEnvelopeOpen + "<s:Header>" + header + "</s:Header><s:Body>" + body + "</s:Body></s:Envelope>";
}

// The prefixes w, u and d are arbitrary. Created even sits in an unrelated namespace and is still
// read, and the Nonce is kept in its Base64 form.
TEST(SoapRequest, ReadsOperationNamespaceAndUsernameTokenWhateverThePrefixes)
{
    const std::string token =
        R"(<w:Security xmlns:w="http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd">)"
        R"(<w:UsernameToken><w:Username>admin</w:Username><w:Password Type="http://docs.oasis-open.org/wss/2004/01/)"
        R"(oasis-200401-wss-username-token-profile-1.0#PasswordDigest">ZGln</w:Password><w:Nonce>bm9uY2U=</w:Nonce>)"
        R"(<u:Created xmlns:u="x">2024-03-05T10:11:12Z</u:Created></w:UsernameToken></w:Security>)";
    SoapRequest request;
    std::string error;
    ASSERT_TRUE(
        request.Parse(Envelope(token, R"(<d:GetUsers xmlns:d="http://www.onvif.org/ver10/device/wsdl"/>)"), &error))
        << error;
    EXPECT_EQ(request.Operation(), "GetUsers");
    EXPECT_EQ(request.Namespace(), "http://www.onvif.org/ver10/device/wsdl");
    EXPECT_TRUE(request.Token().present);
    EXPECT_TRUE(request.Token().digest);
    EXPECT_EQ(request.Token().username, "admin");
    EXPECT_EQ(request.Token().nonce, "bm9uY2U=");
    EXPECT_EQ(request.Token().created, "2024-03-05T10:11:12Z");
}

TEST(SoapRequest, RefusesWhatIsNotARequestOrBreaksALimit)
{
    // kMaxDepth + 2 nested opening tags, which with Envelope and Body sit well past kMaxDepth
    // levels.
    std::string deep;
    for (int i = 0; i < SoapRequest::kMaxDepth + 2; ++i)
        deep += "<a>";
    // The cases are truncated XML, empty input, the SOAP 1.1 envelope namespace, an empty Body, a
    // DOCTYPE declaring an entity, nesting past kMaxDepth, and content longer than kMaxSize once
    // wrapped.
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"not XML", "<s:Envelope"},
        {"empty", ""},
        {"SOAP 1.1",
         R"(<s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/"><s:Body><x/></s:Body></s:Envelope>)"},
        {"no body element", kEnvelopeOpen + "<s:Body/></s:Envelope>"},
        {"entity declaration",
         R"(<?xml version="1.0"?><!DOCTYPE s:Envelope [<!ENTITY big "xxxxxxxx">]>)" + Envelope("", "<x>&big;</x>")},
        {"too deep", Envelope("", deep)},
        {"too large", Envelope("", "<x>" + std::string(SoapRequest::kMaxSize, 'a') + "</x>")},
    };
    for (const auto& c : cases) {
        SoapRequest request;
        std::string error;
        EXPECT_FALSE(request.Parse(c.text, &error)) << c.what;
        // Every refusal must also set error.
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

} // namespace
