/*
 * Parses reply text into either the operation's response element or a decoded SOAP fault. The
 * constructor finds the Envelope and Body in the SOAP 1.2 or 1.1 namespace and takes the Body's
 * first element. A Fault becomes a SoapFault with local-part codes; anything else becomes the
 * content. Any failure along the way is stored as the error text. Status turns these three
 * outcomes into an OnvifStatus, checking login faults before not-supported ones.
 */
#include "onvif/OnvifReply.h"

#include "onvif/OnvifNamespaces.h"

#include <algorithm>

namespace {

// The SOAP 1.1 envelope namespace, accepted alongside the SOAP 1.2 one in every SOAP element
// check.
constexpr const char* kSoap11 = "http://schemas.xmlsoap.org/soap/envelope/";

// The local part of a QName value ("ter:NotAuthorized" -> "NotAuthorized").
std::string LocalPart(std::string text)
{
    // rfind keeps only the text after the last colon, so "a:b:c" gives "c". Text without a colon
    // is returned unchanged.
    const std::size_t colon = text.rfind(':');
    return colon == std::string::npos ? text : text.substr(colon + 1);
}

bool IsSoap(pugi::xml_node node, std::string_view local)
{
    return XmlReader::Is(node, OnvifNs::kSoap, local) || XmlReader::Is(node, kSoap11, local);
}

// Looks only at direct children and returns the first SOAP match, or a null node.
pugi::xml_node SoapChild(pugi::xml_node parent, std::string_view local)
{
    for (pugi::xml_node child : parent.children())
        if (IsSoap(child, local))
            return child;
    return {};
}

SoapFault ReadFault(pugi::xml_node fault)
{
    SoapFault out;
    if (pugi::xml_node code = SoapChild(fault, "Code")) { // SOAP 1.2
        out.code = LocalPart(XmlReader::Text(SoapChild(code, "Value")));
        // Subcodes nest inside one another. Walking the chain gives them outermost first, e.g.
        // Subcode(ter:InvalidArgVal)/Subcode(ter:X) gives {"InvalidArgVal", "X"}.
        for (pugi::xml_node sub = SoapChild(code, "Subcode"); sub; sub = SoapChild(sub, "Subcode"))
            out.subcodes.push_back(LocalPart(XmlReader::Text(SoapChild(sub, "Value"))));
        if (pugi::xml_node reason = SoapChild(fault, "Reason"))
            out.reason = XmlReader::Text(SoapChild(reason, "Text"));
    } else { // SOAP 1.1: unqualified faultcode and faultstring
        out.code = LocalPart(XmlReader::ChildText(fault, nullptr, "faultcode"));
        out.reason = XmlReader::ChildText(fault, nullptr, "faultstring");
    }
    return out;
}

// Exact, case-sensitive match against the fault code or any of its subcodes.
bool Names(const SoapFault& fault, std::initializer_list<std::string_view> names)
{
    auto matches = [&](const std::string& value) {
        return std::find(names.begin(), names.end(), value) != names.end();
    };
    return matches(fault.code) || std::any_of(fault.subcodes.begin(), fault.subcodes.end(), matches);
}

} // namespace

OnvifReply::OnvifReply(std::string_view text) : m_xml(text)
{
    if (!m_xml.Ok()) {
        m_error = m_xml.Error();
        return;
    }
    const pugi::xml_node envelope = m_xml.Root();
    const pugi::xml_node body = IsSoap(envelope, "Envelope") ? SoapChild(envelope, "Body") : pugi::xml_node{};
    if (!body) {
        m_error = "not a SOAP envelope";
        return;
    }
    // Skips comments and whitespace text so that only an element counts as the Body's content.
    pugi::xml_node first = body.first_child();
    while (first && first.type() != pugi::node_element)
        first = first.next_sibling();
    if (IsSoap(first, "Fault")) {
        m_isFault = true;
        m_fault = ReadFault(first);
        return;
    }
    if (!first) {
        m_error = "empty SOAP body";
        return;
    }
    m_content = first;
}

bool OnvifReply::IsNotAuthorized() const
{
    return m_isFault && Names(m_fault, {"NotAuthorized", "FailedAuthentication", "InvalidSecurityToken",
                                        "InvalidSecurity", "SecurityTokenUnavailable", "MessageExpired"});
}

OnvifStatus OnvifReply::Status() const
{
    if (!Ok())
        return OnvifStatus::Fail(OnvifError::NotUnderstood, m_error);
    if (!m_isFault)
        return {};
    // Login faults are tested first, so a fault naming both NotAuthorized and NotSupported maps to
    // WrongLogin.
    if (IsNotAuthorized())
        return OnvifStatus::Fail(OnvifError::WrongLogin);
    if (Names(m_fault, {"ActionNotSupported", "NoSuchService", "NotSupported"}))
        return OnvifStatus::Fail(OnvifError::NotSupported, m_fault.reason);
    // A fault with no reason text reports its code instead, e.g. "Sender".
    return OnvifStatus::Fail(OnvifError::Refused, m_fault.reason.empty() ? m_fault.code : m_fault.reason);
}
