// One SOAP 1.2 request to a simulated ONVIF camera, parsed with pugixml:
// the first element of the Body (its namespace and local name) and the
// WS-Security UsernameToken of the header, if any. Requests come from the
// network: the text is size-limited, a document type declaration (and with
// it every entity beyond XML's own five) is refused, and so is nesting
// deeper than any ONVIF request needs.
#pragma once

#include <pugixml.hpp>

#include <memory>
#include <string>
#include <string_view>

struct UsernameToken {
    bool present = false;
    bool digest = false; // PasswordDigest; false: PasswordText
    std::string username;
    std::string password; // the digest (base64) or the text
    std::string nonce;    // base64
    std::string created;  // xs:dateTime
};

class SoapRequest {
public:
    static constexpr std::size_t kMaxSize = 256 * 1024;
    static constexpr int kMaxDepth = 32;

    // False with a reason when the text is not a SOAP 1.2 envelope with a
    // body element, or breaks a limit.
    bool Parse(std::string_view text, std::string* error);

    const std::string& Namespace() const { return m_namespace; }
    const std::string& Operation() const { return m_operation; }
    const UsernameToken& Token() const { return m_token; }

    // The body element; children are found by local name, whatever prefix
    // the client chose.
    pugi::xml_node Body() const { return m_body; }
    static pugi::xml_node Child(pugi::xml_node node, std::string_view localName);
    // The text of the child at a path of local names ("Imaging/Brightness").
    static std::string Text(pugi::xml_node node, std::string_view path);
    static std::string_view LocalName(const char* qualified);
    // The namespace URI that an element's prefix is bound to.
    static std::string NamespaceOf(pugi::xml_node node);

private:
    void ReadSecurity(pugi::xml_node header);

    std::unique_ptr<pugi::xml_document> m_document = std::make_unique<pugi::xml_document>();
    pugi::xml_node m_body;
    std::string m_namespace;
    std::string m_operation;
    UsernameToken m_token;
};
