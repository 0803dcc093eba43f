/*
 * Builds the outgoing WS-Discovery Probe and ProbeMatches envelopes as text, and turns received
 * datagrams into WsdMessage values. Parse hands the bytes to libxml2, then ReadEnvelope walks
 * Envelope, Header and Body by local name only. It fills message ids, probe types or up to
 * kMaxMatches matches through Value, Tokens and QNames, which all trim and bound what they keep. A
 * parsed match can then be judged with IsOnvifDevice and turned into a DeviceSearchInfo by
 * ToDeviceInfo. ToDeviceInfo picks one XAddr through ParseXAddr and reads names from the scopes
 * through ScopeValue.
 */
#include "lanprobe/wire/WsDiscovery.h"

#include "net/XmlEscape.h"

#include "net/NetAddress.h"
#include "net/TextCopy.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

namespace {

// Bounds on what a parse keeps: matches per answer, tokens per list, and bytes per token or single
// value. Excess items are dropped rather than failing the whole parse.
constexpr std::size_t kMaxMatches = 16;
constexpr std::size_t kMaxTokens = 32;
constexpr std::size_t kMaxToken = 512;
// Scopes that start with this mark an ONVIF device and hold the key/value pairs that ScopeValue
// reads.
constexpr std::string_view kOnvifScopePrefix = "onvif://www.onvif.org/";

// Shared opening of both built envelopes. It declares every prefix used by the bodies and by a
// caller's typesText (s, a, d, dn, tds, wsdp, pub), so those QNames resolve for the receiver.
constexpr const char* kEnvelopeHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                                      "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\""
                                      " xmlns:a=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\""
                                      " xmlns:d=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\""
                                      " xmlns:dn=\"http://www.onvif.org/ver10/network/wsdl\""
                                      " xmlns:tds=\"http://www.onvif.org/ver10/device/wsdl\""
                                      " xmlns:wsdp=\"http://schemas.xmlsoap.org/ws/2006/02/devprof\""
                                      " xmlns:pub=\"http://schemas.microsoft.com/windows/pub/2005/07\">";

// Each item is escaped on its own and separated by one space, with none leading: two items give "x
// y", and an empty vector gives empty text.
std::string Join(const std::vector<std::string>& items)
{
    std::string out;
    for (const std::string& item : items)
        out += (out.empty() ? "" : " ") + XmlEscape(item);
    return out;
}

// Matches by local name alone, so any namespace passes. Text and comment nodes never match because
// of the element-type test.
bool Named(const xmlNode* node, const char* localName)
{
    return node && node->type == XML_ELEMENT_NODE &&
           std::strcmp(reinterpret_cast<const char*>(node->name), localName) == 0;
}

// Returns the first element child with that local name, or null. A null parent also gives null,
// which lets lookups chain through missing elements.
const xmlNode* Child(const xmlNode* parent, const char* localName)
{
    for (const xmlNode* child = parent ? parent->children : nullptr; child; child = child->next) {
        if (Named(child, localName))
            return child;
    }
    return nullptr;
}

// Returns all text beneath the node with ASCII whitespace trimmed at both ends. A null node or
// all-blank text gives an empty string.
std::string Content(const xmlNode* node)
{
    if (!node)
        return {};
    // xmlNodeGetContent allocates its result; the unique_ptr hands it to xmlFree on every return
    // path.
    std::unique_ptr<xmlChar, void (*)(void*)> text(xmlNodeGetContent(node), xmlFree);
    std::string value = text ? reinterpret_cast<const char*>(text.get()) : "";
    const size_t first = value.find_first_not_of(" \t\r\n");
    const size_t last = value.find_last_not_of(" \t\r\n");
    return first == std::string::npos ? std::string() : value.substr(first, last - first + 1);
}

// A single value (an address or message id): left empty when it is longer
// than any we keep, so the rest of the answer still counts.
std::string Value(const xmlNode* node)
{
    std::string value = Content(node);
    return value.size() <= kMaxToken ? value : std::string();
}

// Whitespace-separated tokens: the first kMaxTokens of at most kMaxToken
// bytes each; longer tokens and the ones past the count are dropped.
std::vector<std::string> Tokens(const xmlNode* node)
{
    std::vector<std::string> out;
    const std::string text = Content(node);
    const std::string_view all(text);
    constexpr std::string_view kSpace = " \t\r\n";
    for (std::size_t begin = all.find_first_not_of(kSpace);
         begin != std::string_view::npos && out.size() < kMaxTokens;) {
        // find_first_of returns npos for the last token; min turns that into the end of the text.
        const std::size_t end = std::min(all.find_first_of(kSpace, begin), all.size());
        // An over-long token is skipped and does not count toward kMaxTokens, since only kept
        // tokens are counted.
        if (end - begin <= kMaxToken)
            out.emplace_back(all.substr(begin, end - begin));
        begin = all.find_first_not_of(kSpace, end);
    }
    return out;
}

// QNames "prefix:Local" resolved against the node's namespace declarations;
// an unknown prefix keeps the prefix text in place of the namespace.
std::vector<std::string> QNames(const xmlNode* node)
{
    std::vector<std::string> out;
    for (const std::string& qname : Tokens(node)) {
        const size_t colon = qname.find(':');
        const std::string prefix = colon == std::string::npos ? std::string() : qname.substr(0, colon);
        const std::string local = colon == std::string::npos ? qname : qname.substr(colon + 1);
        // An empty prefix passes null, which asks for the default namespace in scope at the node.
        // "Camera" under a default namespace urn:x gives "{urn:x}Camera"; with no default
        // namespace it gives "{}Camera".
        const xmlNs* ns = xmlSearchNs(node->doc, const_cast<xmlNode*>(node),
                                      prefix.empty() ? nullptr : reinterpret_cast<const xmlChar*>(prefix.c_str()));
        const std::string space = ns ? reinterpret_cast<const char*>(ns->href) : prefix;
        out.push_back("{" + space + "}" + local);
    }
    return out;
}

// Missing children leave empty strings or lists, so a match is kept even without an address.
WsdProbeMatch ReadMatch(const xmlNode* node)
{
    WsdProbeMatch match;
    match.endpoint = Value(Child(Child(node, "EndpointReference"), "Address"));
    match.types = QNames(Child(node, "Types"));
    match.scopes = Tokens(Child(node, "Scopes"));
    match.xaddrs = Tokens(Child(node, "XAddrs"));
    return match;
}

// Returns true for any Envelope that has a Body. A body holding neither Probe nor ProbeMatches
// leaves kind as Other. The header is optional; without it the ids stay empty.
bool ReadEnvelope(const xmlNode* envelope, WsdMessage* out)
{
    const xmlNode* header = Child(envelope, "Header");
    const xmlNode* body = Child(envelope, "Body");
    if (!Named(envelope, "Envelope") || !body)
        return false;
    out->messageId = Value(Child(header, "MessageID"));
    out->relatesTo = Value(Child(header, "RelatesTo"));
    // Probe is looked for first, so a body holding both elements counts as a Probe.
    if (const xmlNode* probe = Child(body, "Probe")) {
        out->kind = WsdMessage::Probe;
        out->probeTypes = QNames(Child(probe, "Types"));
        return true;
    }
    if (const xmlNode* matches = Child(body, "ProbeMatches")) {
        out->kind = WsdMessage::ProbeMatches;
        // Children that are not ProbeMatch are skipped, and matches past kMaxMatches are dropped
        // without failing the parse.
        for (const xmlNode* child = matches->children; child && out->matches.size() < kMaxMatches;
             child = child->next) {
            if (Named(child, "ProbeMatch"))
                out->matches.push_back(ReadMatch(child));
        }
    }
    return true;
}

// A type that printers, scanners and PCs send: every host of the devices
// profile names its Device type, Windows adds its own.
bool IsHostType(const std::string& type)
{
    return type.starts_with("{http://schemas.xmlsoap.org/ws/2006/02/devprof}") ||
           type.starts_with("{http://schemas.microsoft.com/windows/");
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Decodes %XX escapes, and a '%' without two hex digits after it stays literal. "Front%20Door"
// gives "Front Door", while "%00" is dropped entirely so no NUL enters the text.
std::string PercentDecode(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // The test i + 2 < size guarantees both digits exist, so in "ab%2" the '%' is copied as
        // is.
        if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            const char decoded = static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            if (decoded != '\0')
                out += decoded;
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace

bool WsdProbeMatch::IsOnvifDevice() const
{
    // First test: the exact resolved QName of the ONVIF transmitter type, in the
    // "{namespace}Local" form that QNames builds.
    const std::string transmitter = std::string("{") + WsDiscovery::kOnvifNetworkNs + "}NetworkVideoTransmitter";
    if (std::find(types.begin(), types.end(), transmitter) != types.end())
        return true;
    const auto onvifScope = [](const std::string& scope) { return scope.starts_with(kOnvifScopePrefix); };
    // Fallback for answers without that type. An ONVIF scope counts only when no type is a
    // devices-profile or Windows type, so a host that also carries an ONVIF scope is not taken.
    return std::any_of(scopes.begin(), scopes.end(), onvifScope) &&
           std::none_of(types.begin(), types.end(), IsHostType);
}

// Random message id in urn:uuid form from OpenSSL's generator; returns an empty string when
// RAND_bytes fails.
std::string WsDiscovery::NewMessageId()
{
    unsigned char b[16];
    if (RAND_bytes(b, sizeof b) != 1)
        return {};
    // Sets the version nibble to 4 and the top two variant bits to 10, marking a random (version
    // 4) UUID.
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
    char text[64];
    std::snprintf(text, sizeof text, "urn:uuid:%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                  b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return text;
}

// The Probe asks only for dn:NetworkVideoTransmitter. Answers carry the given message id back in
// RelatesTo, which ReadEnvelope reads into relatesTo.
std::string WsDiscovery::BuildProbe(const std::string& messageId)
{
    return std::string(kEnvelopeHead) +
           "<s:Header>"
           "<a:Action s:mustUnderstand=\"1\">http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe</a:Action>"
           "<a:MessageID>" +
           XmlEscape(messageId) +
           "</a:MessageID>"
           "<a:ReplyTo><a:Address>http://schemas.xmlsoap.org/ws/2004/08/addressing/role/anonymous</a:Address>"
           "</a:ReplyTo>"
           "<a:To s:mustUnderstand=\"1\">urn:schemas-xmlsoap-org:ws:2005:04:discovery</a:To>"
           "</s:Header>"
           "<s:Body><d:Probe><d:Types>dn:NetworkVideoTransmitter</d:Types></d:Probe></s:Body>"
           "</s:Envelope>";
}

// Builds one answer with a single match and MetadataVersion fixed at 1. Every caller string is
// escaped. typesText is escaped as a whole, so its prefixes must be ones the envelope head
// declares.
std::string WsDiscovery::BuildProbeMatches(const std::string& relatesTo, const std::string& messageId,
                                           const std::string& endpoint, const std::string& typesText,
                                           const std::vector<std::string>& scopes,
                                           const std::vector<std::string>& xaddrs)
{
    return std::string(kEnvelopeHead) +
           "<s:Header>"
           "<a:Action>http://schemas.xmlsoap.org/ws/2005/04/discovery/ProbeMatches</a:Action>"
           "<a:MessageID>" +
           XmlEscape(messageId) + "</a:MessageID><a:RelatesTo>" + XmlEscape(relatesTo) +
           "</a:RelatesTo>"
           "<a:To>http://schemas.xmlsoap.org/ws/2004/08/addressing/role/anonymous</a:To>"
           "</s:Header>"
           "<s:Body><d:ProbeMatches><d:ProbeMatch>"
           "<a:EndpointReference><a:Address>" +
           XmlEscape(endpoint) + "</a:Address></a:EndpointReference>" +
           (typesText.empty() ? "" : "<d:Types>" + XmlEscape(typesText) + "</d:Types>") + "<d:Scopes>" + Join(scopes) +
           "</d:Scopes><d:XAddrs>" + Join(xaddrs) +
           "</d:XAddrs><d:MetadataVersion>1</d:MetadataVersion>"
           "</d:ProbeMatch></d:ProbeMatches></s:Body></s:Envelope>";
}

// Only non-empty datagrams of up to kMaxDatagram bytes are parsed, which also keeps the int cast
// of size in range. *out is written only on success, so a failed parse leaves it untouched.
bool WsDiscovery::Parse(const char* data, std::size_t size, WsdMessage* out)
{
    if (!data || size == 0 || size > kMaxDatagram)
        return false;
    // No document type at all: nothing to expand, nothing to fetch.
    if (std::string_view(data, size).find("<!DOCTYPE") != std::string_view::npos)
        return false;
    // NONET forbids fetching anything from the network, NOERROR and NOWARNING keep libxml2 from
    // printing, and NOBLANKS drops whitespace-only text between elements.
    xmlDoc* doc = xmlReadMemory(data, static_cast<int>(size), nullptr, nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOBLANKS);
    if (!doc)
        return false;
    WsdMessage message;
    // intSubset is checked again after parsing as a second guard against any document type. The
    // document is freed before the move, since the message holds only copied strings.
    const bool ok = !doc->intSubset && ReadEnvelope(xmlDocGetRootElement(doc), &message);
    xmlFreeDoc(doc);
    if (ok)
        *out = std::move(message);
    return ok;
}

bool WsDiscovery::ParseXAddr(const std::string& url, std::uint32_t* address, int* port)
{
    int defaultPort = 0;
    std::string rest;
    if (url.rfind("http://", 0) == 0) {
        defaultPort = 80;
        rest = url.substr(7);
    } else if (url.rfind("https://", 0) == 0) {
        defaultPort = 443;
        rest = url.substr(8);
    } else {
        return false;
    }
    const std::string authority = rest.substr(0, rest.find_first_of("/?#"));
    const size_t colon = authority.find(':');
    // With no colon, substr(0, npos) takes the whole authority as the host.
    const std::string host = authority.substr(0, colon);
    if (!NetAddress::Parse(host, address))
        return false;
    *port = defaultPort;
    if (colon == std::string::npos)
        return true;
    const std::string digits = authority.substr(colon + 1);
    // Allowing at most five digits keeps stoi from overflowing, and the range check follows: ":0"
    // and ":70000" fail, ":8080" gives 8080.
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    *port = std::stoi(digits);
    return *port >= 1 && *port <= 65535;
}

std::string WsDiscovery::ScopeValue(const std::vector<std::string>& scopes, const std::string& key)
{
    // The trailing '/' in the prefix keeps key "name" from matching a "names/..." scope. The first
    // matching scope wins.
    const std::string prefix = std::string(kOnvifScopePrefix) + key + "/";
    for (const std::string& scope : scopes) {
        if (scope.rfind(prefix, 0) == 0)
            return PercentDecode(scope.substr(prefix.size()));
    }
    return {};
}

bool WsDiscovery::ToDeviceInfo(const WsdProbeMatch& match, std::uint32_t sender, DeviceSearchInfo* info)
{
    std::uint32_t chosen = 0;
    int chosenPort = 0;
    for (const std::string& url : match.xaddrs) {
        std::uint32_t address = 0;
        int port = 0;
        if (!ParseXAddr(url, &address, &port))
            continue;
        if (chosen == 0 || address == sender) {
            chosen = address;
            chosenPort = port;
        }
        if (address == sender)
            break;
    }
    if (chosen == 0)
        return false;
    // The record is built in a local and copied at the end, so *info stays untouched on failure.
    // ScopeValue gives empty text for a missing scope.
    DeviceSearchInfo record{};
    CopyTextCut(record.ip, NetAddress::Format(chosen));
    record.httpPort = chosenPort;
    record.deviceType = 19;
    CopyTextCut(record.factoryId, ScopeValue(match.scopes, "name"));
    CopyTextCut(record.kernelVersion, ScopeValue(match.scopes, "hardware"));
    *info = record;
    return true;
}
