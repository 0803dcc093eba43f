/*
 * Constants written as xmlns values by OnvifRequest and compared against element namespaces by the
 * reply readers. Device, media and the shared schema are ver10, while media2 and imaging are
 * ver20.
 */
#pragma once

// Namespace URIs of the ONVIF services and of SOAP, WS-Security.
namespace OnvifNs {
inline constexpr const char* kSoap = "http://www.w3.org/2003/05/soap-envelope";
inline constexpr const char* kWsse =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd";
inline constexpr const char* kWsu =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd";
// Type attribute of wsse:Password, which marks its text as a digest rather than the plain
// password.
inline constexpr const char* kPasswordDigest =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-username-token-profile-1.0#PasswordDigest";
// EncodingType attribute of wsse:Nonce, which marks the nonce text as base64.
inline constexpr const char* kBase64Binary =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-soap-message-security-1.0#Base64Binary";
// Bound to the "tt" prefix in every request body.
inline constexpr const char* kSchema = "http://www.onvif.org/ver10/schema";
inline constexpr const char* kError = "http://www.onvif.org/ver10/error";
inline constexpr const char* kDevice = "http://www.onvif.org/ver10/device/wsdl";
inline constexpr const char* kMedia = "http://www.onvif.org/ver10/media/wsdl";
inline constexpr const char* kMedia2 = "http://www.onvif.org/ver20/media/wsdl";
inline constexpr const char* kImaging = "http://www.onvif.org/ver20/imaging/wsdl";
} // namespace OnvifNs
