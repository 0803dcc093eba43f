/*
 * Holds one operation's body element, built at construction under the service's prefix and
 * namespace with the tt schema also declared. Callers then append parameters with Add or AddOwn.
 * Envelope copies that body into a new SOAP 1.2 envelope, with a WS-Security UsernameToken header
 * when a token is given, and serializes it without indentation. Action and IsResponse derive from
 * the same namespace and operation name, so request and reply stay matched.
 */
#include "onvif/OnvifRequest.h"

#include "onvif/OnvifNamespaces.h"
#include "onvif/WsUsernameToken.h"
#include "onvif/XmlReader.h"

#include <sstream>

const char* OnvifRequest::NamespaceOf(OnvifService service)
{
    switch (service) {
    case OnvifService::Device:
        return OnvifNs::kDevice;
    case OnvifService::Media:
        return OnvifNs::kMedia;
    case OnvifService::Media2:
        return OnvifNs::kMedia2;
    case OnvifService::Imaging:
        return OnvifNs::kImaging;
    }
    // Reached only for a value outside the listed enumerators; it falls back to the device
    // namespace.
    return OnvifNs::kDevice;
}

const char* OnvifRequest::Prefix() const
{
    switch (m_service) {
    case OnvifService::Device:
        return "tds";
    case OnvifService::Media:
        return "trt";
    case OnvifService::Media2:
        return "tr2";
    case OnvifService::Imaging:
        return "timg";
    }
    return "tds";
}

OnvifRequest::OnvifRequest(OnvifService service, std::string_view operation)
    : m_service(service), m_operation(operation)
{
    const std::string prefix = Prefix();
    // The body element is named prefix:operation, e.g. "trt:GetProfiles", and lives in m_document
    // for the request's lifetime.
    m_body = m_document.append_child((prefix + ":" + m_operation).c_str());
    // The namespaces are declared on the body element itself, so the copy placed into the envelope
    // carries them along.
    m_body.append_attribute(("xmlns:" + prefix).c_str()) = NamespaceOf(service);
    m_body.append_attribute("xmlns:tt") = OnvifNs::kSchema;
}

pugi::xml_node OnvifRequest::Add(pugi::xml_node parent, const char* qname, std::string_view text)
{
    pugi::xml_node child = parent.append_child(qname);
    // Empty text adds no text node, which leaves the element empty.
    if (!text.empty())
        child.append_child(pugi::node_pcdata).set_value(std::string(text).c_str());
    return child;
}

pugi::xml_node OnvifRequest::AddOwn(pugi::xml_node parent, std::string_view local, std::string_view text) const
{
    return Add(parent, (std::string(Prefix()) + ":" + std::string(local)).c_str(), text);
}

// Builds a new document on each call, so the same request can be wrapped again, for instance with
// a fresh token. A null token writes no Header at all.
std::string OnvifRequest::Envelope(const WsUsernameToken* token) const
{
    pugi::xml_document document;
    pugi::xml_node envelope = document.append_child("s:Envelope");
    envelope.append_attribute("xmlns:s") = OnvifNs::kSoap;
    if (token) {
        pugi::xml_node security = Add(Add(envelope, "s:Header"), "wsse:Security");
        security.append_attribute("xmlns:wsse") = OnvifNs::kWsse;
        security.append_attribute("xmlns:wsu") = OnvifNs::kWsu;
        security.append_attribute("s:mustUnderstand") = "1";
        pugi::xml_node user = Add(security, "wsse:UsernameToken");
        Add(user, "wsse:Username", token->username);
        Add(user, "wsse:Password", token->passwordDigest).append_attribute("Type") = OnvifNs::kPasswordDigest;
        Add(user, "wsse:Nonce", token->nonce).append_attribute("EncodingType") = OnvifNs::kBase64Binary;
        Add(user, "wsu:Created", token->created);
    }
    // Copies the body rather than moving it, which leaves m_body intact for later calls.
    Add(envelope, "s:Body").append_copy(m_body);
    std::ostringstream out;
    document.save(out, "", pugi::format_raw);
    return out.str();
}

// The SOAP action is the service namespace, a slash, and the operation name.
std::string OnvifRequest::Action() const
{
    return std::string(NamespaceOf(m_service)) + "/" + m_operation;
}

// Matches the operation name with "Response" appended in the service's namespace, e.g. GetProfiles
// gives GetProfilesResponse.
bool OnvifRequest::IsResponse(pugi::xml_node element) const
{
    return XmlReader::Is(element, NamespaceOf(m_service), m_operation + "Response");
}
