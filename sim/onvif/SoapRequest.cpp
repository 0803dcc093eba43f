/*
 * Parses one SOAP 1.2 request and finds elements by local name. Parse refuses oversize text before
 * pugixml sees it, then refuses any doctype node and any tree deeper than kMaxDepth. It also
 * checks that the root is an Envelope bound to the SOAP 1.2 namespace. It then takes the first
 * element of Body as the operation and reads the header's UsernameToken. The static helpers Child,
 * Text, LocalName and NamespaceOf match names whatever prefix the client chose, and Parse itself
 * relies on them.
 */
#include "sim/onvif/SoapRequest.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr const char* kSoapEnvelopeNs = "http://www.w3.org/2003/05/soap-envelope";
constexpr const char* kDigestType =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-username-token-profile-1.0#PasswordDigest";

// Counts levels below node, including text and other non-element nodes. Seen from the document, an
// Envelope holding Body holding an empty operation element gives 3. The walk goes down first, then
// to the next sibling, climbing through parents until one has a sibling; coming back up to node
// ends it.
int Depth(pugi::xml_node node)
{
    // Iterative: a hostile document must not exhaust the stack here either.
    int deepest = 0;
    int depth = 0;
    pugi::xml_node at = node.first_child();
    while (at) {
        deepest = std::max(deepest, depth + 1);
        if (at.first_child()) {
            at = at.first_child();
            ++depth;
            continue;
        }
        while (at && !at.next_sibling()) {
            at = at.parent();
            --depth;
            if (at == node)
                return deepest;
        }
        if (at)
            at = at.next_sibling();
    }
    return deepest;
}

} // namespace

// Returns everything after the first colon, or the whole name when there is none, so
// "tds:GetUsers" and "GetUsers" both give "GetUsers".
std::string_view SoapRequest::LocalName(const char* qualified)
{
    const char* colon = std::strchr(qualified, ':');
    return colon ? std::string_view(colon + 1) : std::string_view(qualified);
}

// The prefix picks the attribute to look for: "xmlns:tds", or plain "xmlns" for an unprefixed
// name. The nearest ancestor that declares it wins, and an empty string means no ancestor does.
std::string SoapRequest::NamespaceOf(pugi::xml_node node)
{
    const std::string_view name = node.name();
    const std::size_t colon = name.find(':');
    const std::string attribute =
        colon == std::string_view::npos ? std::string("xmlns") : "xmlns:" + std::string(name.substr(0, colon));
    for (pugi::xml_node at = node; at; at = at.parent()) {
        if (pugi::xml_attribute declared = at.attribute(attribute.c_str()))
            return declared.value();
    }
    return {};
}

// Only element children count, and the first match in document order is returned.
pugi::xml_node SoapRequest::Child(pugi::xml_node node, std::string_view localName)
{
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element && LocalName(child.name()) == localName)
            return child;
    }
    return {};
}

// Each step takes the first matching child. A missing step ends with an empty string, and an empty
// path gives the node's own text.
std::string SoapRequest::Text(pugi::xml_node node, std::string_view path)
{
    while (!path.empty() && node) {
        const std::size_t slash = path.find('/');
        node = Child(node, path.substr(0, slash));
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    }
    return node ? node.text().as_string() : std::string();
}

bool SoapRequest::Parse(std::string_view text, std::string* error)
{
    // Checked before parsing, so oversize text never reaches pugixml.
    if (text.size() > kMaxSize) {
        *error = "request too large";
        return false;
    }
    // parse_doctype keeps a declaration as a node, so it can be refused;
    // pugixml never expands entities other than XML's own.
    const unsigned options = (pugi::parse_default | pugi::parse_doctype) & ~pugi::parse_wnorm_attribute;
    const pugi::xml_parse_result result = m_document->load_buffer(text.data(), text.size(), options);
    if (!result) {
        *error = std::string("not XML: ") + result.description();
        return false;
    }
    // A doctype can only sit at the top level of a document, so scanning the document's own
    // children is enough.
    for (pugi::xml_node node = m_document->first_child(); node; node = node.next_sibling()) {
        if (node.type() == pugi::node_doctype) {
            *error = "document type declarations are not taken";
            return false;
        }
    }
    if (Depth(*m_document) > kMaxDepth) {
        *error = "nested too deep";
        return false;
    }
    const pugi::xml_node envelope = m_document->document_element();
    if (LocalName(envelope.name()) != "Envelope" || NamespaceOf(envelope) != kSoapEnvelopeNs) {
        *error = "not a SOAP 1.2 envelope";
        return false;
    }
    const pugi::xml_node body = Child(envelope, "Body");
    // The first element child of Body, skipping any text and comments before it. A missing Body
    // gives a null node here.
    m_body = body ? body.find_child([](pugi::xml_node n) { return n.type() == pugi::node_element; }) : pugi::xml_node();
    if (!m_body) {
        *error = "no body element";
        return false;
    }
    m_namespace = NamespaceOf(m_body);
    m_operation = std::string(LocalName(m_body.name()));
    // A missing Header is a null node, which ReadSecurity turns into an absent token.
    ReadSecurity(Child(envelope, "Header"));
    return true;
}

void SoapRequest::ReadSecurity(pugi::xml_node header)
{
    // Looks for Security/UsernameToken by local name. pugixml null nodes make any missing level
    // yield a null token, and then m_token is left untouched.
    const pugi::xml_node token = Child(Child(header, "Security"), "UsernameToken");
    if (!token)
        return;
    m_token.present = true;
    m_token.username = Text(token, "Username");
    const pugi::xml_node password = Child(token, "Password");
    m_token.password = password.text().as_string();
    // Only the exact PasswordDigest type URI sets digest; a missing or different Type counts as
    // PasswordText.
    m_token.digest = std::string_view(password.attribute("Type").value()) == kDigestType;
    m_token.nonce = Text(token, "Nonce");
    m_token.created = Text(token, "Created");
}
