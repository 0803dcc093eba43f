#pragma once

#include "onvif/OnvifError.h"
#include "onvif/XmlReader.h"

#include <string>
#include <string_view>
#include <vector>

struct SoapFault {
    std::string code;                  // local part, e.g. "Sender"
    std::vector<std::string> subcodes; // local parts, outermost first, e.g. {"InvalidArgVal"}
    std::string reason;                // the device's text
};

// A SOAP reply read through XmlReader: the first element of its Body (the
// operation's response) or its Fault. SOAP 1.1 envelopes are read as well
// (some cameras answer with them).
class OnvifReply {
public:
    explicit OnvifReply(std::string_view text);

    // Well-formed, within the limits, with an envelope and a body.
    bool Ok() const { return m_error.empty(); }
    const std::string& Error() const { return m_error; }
    bool IsFault() const { return m_isFault; }
    const SoapFault& Fault() const { return m_fault; }
    // The first element of the Body (null for a fault or when not Ok()).
    pugi::xml_node Content() const { return m_content; }

    // What the reply means for the caller: None for content; the fault in
    // words (wrong login, not supported, refused with the reason); reply
    // not understood when the XML was refused.
    OnvifStatus Status() const;
    // Whether the fault says the credentials were not accepted.
    bool IsNotAuthorized() const;

private:
    XmlReader m_xml;
    std::string m_error;
    bool m_isFault = false;
    SoapFault m_fault;
    pugi::xml_node m_content;
};
