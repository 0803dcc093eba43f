// SOAP 1.2 replies of a simulated ONVIF camera: the envelope declares every
// prefix the services use, text goes in escaped, faults carry the ONVIF
// subcodes (ter:NotAuthorized, ter:ActionNotSupported, ...).
#pragma once

#include <string>
#include <string_view>

namespace SoapReply {

inline constexpr const char* kContentType = "application/soap+xml; charset=utf-8";

// body: the XML of the body's elements.
std::string Envelope(const std::string& body);
// sender: the client's fault (env:Sender), else env:Receiver. subcode and
// detail are qualified names ("ter:InvalidArgVal", "ter:NoProfile").
std::string Fault(bool sender, const std::string& subcode, const std::string& detail, const std::string& reason);

} // namespace SoapReply
