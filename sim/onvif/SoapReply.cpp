/*
 * Builds the text of SOAP 1.2 replies. Envelope wraps body elements in an envelope that declares
 * the env, tt, tds, trt, tr2, timg and ter prefixes, and Fault builds a fault body inside such an
 * envelope.
 */
#include "sim/onvif/SoapReply.h"

#include "net/XmlEscape.h"

namespace SoapReply {

std::string Envelope(const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<env:Envelope xmlns:env=\"http://www.w3.org/2003/05/soap-envelope\""
           " xmlns:tt=\"http://www.onvif.org/ver10/schema\""
           " xmlns:tds=\"http://www.onvif.org/ver10/device/wsdl\""
           " xmlns:trt=\"http://www.onvif.org/ver10/media/wsdl\""
           " xmlns:tr2=\"http://www.onvif.org/ver20/media/wsdl\""
           " xmlns:timg=\"http://www.onvif.org/ver20/imaging/wsdl\""
           " xmlns:ter=\"http://www.onvif.org/ver10/error\">"
           "<env:Body>" +
           body + "</env:Body></env:Envelope>";
}

// The code nests env:Sender or env:Receiver, then subcode, then detail when detail is not empty.
// Only reason is escaped; subcode and detail go in as given. For example, ter:InvalidArgVal with
// ter:NoProfile gives three nested values.
std::string Fault(bool sender, const std::string& subcode, const std::string& detail, const std::string& reason)
{
    std::string code = "<env:Value>" + subcode + "</env:Value>";
    if (!detail.empty())
        code += "<env:Subcode><env:Value>" + detail + "</env:Value></env:Subcode>";
    return Envelope(std::string("<env:Fault><env:Code><env:Value>") + (sender ? "env:Sender" : "env:Receiver") +
                    "</env:Value><env:Subcode>" + code +
                    "</env:Subcode></env:Code><env:Reason><env:Text xml:lang=\"en\">" + XmlEscape(reason) +
                    "</env:Text></env:Reason></env:Fault>");
}

} // namespace SoapReply
