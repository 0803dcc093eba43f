#pragma once

#include <pugixml.hpp>

#include <string>
#include <string_view>

struct WsUsernameToken;

// The services a request goes to; the device tells their addresses.
enum class OnvifService { Device, Media, Media2, Imaging };

// One SOAP 1.2 request: the operation element, filled by the message
// builders through Add(), and the envelope around it. Text is escaped by
// the writer, so values from the user never change the XML's structure.
class OnvifRequest {
public:
    OnvifRequest(OnvifService service, std::string_view operation);
    OnvifRequest(const OnvifRequest&) = delete;
    OnvifRequest& operator=(const OnvifRequest&) = delete;

    OnvifService Service() const { return m_service; }
    const std::string& Operation() const { return m_operation; }
    // The operation element; its children use the service's prefix (see
    // Prefix()) or "tt:" for the common schema, both declared on it.
    pugi::xml_node Body() const { return m_body; }
    const char* Prefix() const;
    // Appends <qname>text</qname> to `parent` and returns it.
    static pugi::xml_node Add(pugi::xml_node parent, const char* qname, std::string_view text = {});
    // Appends a child in the service's namespace.
    pugi::xml_node AddOwn(pugi::xml_node parent, std::string_view local, std::string_view text = {}) const;

    // The envelope as sent, with a UsernameToken header when `token` is set.
    std::string Envelope(const WsUsernameToken* token) const;
    // The SOAP 1.2 action (Content-Type's action parameter).
    std::string Action() const;
    // Whether `element` is this operation's response ("<Operation>Response"
    // in the service's namespace); all a reply to most Set* calls holds.
    bool IsResponse(pugi::xml_node element) const;

    static const char* NamespaceOf(OnvifService service);

private:
    OnvifService m_service;
    std::string m_operation;
    pugi::xml_document m_document;
    pugi::xml_node m_body;
};
