#pragma once

#include "LanProbe.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One ProbeMatch of a WS-Discovery answer.
struct WsdProbeMatch {
    std::string endpoint;            // EndpointReference address, "urn:uuid:..."
    std::vector<std::string> types;  // resolved QNames, "{namespace}LocalName"
    std::vector<std::string> scopes; // URIs
    std::vector<std::string> xaddrs; // transport addresses (URLs)

    // Listed as an ONVIF device: of type NetworkVideoTransmitter, or with an
    // onvif://www.onvif.org/ scope and no type of a printer, scanner or PC
    // (cameras that send no Types, or only their maker's own).
    bool IsOnvifDevice() const;
};

// What a received WS-Discovery datagram says.
struct WsdMessage {
    enum Kind { Other, Probe, ProbeMatches } kind = Other;
    std::string messageId;
    std::string relatesTo;
    std::vector<std::string> probeTypes; // of a Probe
    std::vector<WsdProbeMatch> matches;  // of ProbeMatches
};

// WS-Discovery (SOAP over UDP, the ONVIF discovery): the Probe the library
// sends, the ProbeMatches a camera answers, and the parse of both. Parsing
// takes hostile input: no DTD, no network access, bounded sizes and counts.
// Past a bound of what it keeps (matches, tokens per list, token length)
// only the excess is dropped, so a camera with a crowded answer still counts.
class WsDiscovery {
public:
    static constexpr std::size_t kMaxDatagram = 32768;
    static constexpr const char* kOnvifNetworkNs = "http://www.onvif.org/ver10/network/wsdl";

    static std::string NewMessageId();
    static std::string BuildProbe(const std::string& messageId);
    // typesText uses the prefixes dn (ONVIF network), tds (ONVIF device),
    // wsdp (device profile) and pub (PC publication); empty: no Types element.
    static std::string BuildProbeMatches(const std::string& relatesTo, const std::string& messageId,
                                         const std::string& endpoint, const std::string& typesText,
                                         const std::vector<std::string>& scopes,
                                         const std::vector<std::string>& xaddrs);

    static bool Parse(const char* data, std::size_t size, WsdMessage* out);

    // The record of one camera: IP and HTTP port from its XAddrs (the one
    // on the sender's address preferred), names from its scopes, device
    // type 19. The MAC is left empty. False when no usable address.
    static bool ToDeviceInfo(const WsdProbeMatch& match, std::uint32_t sender, DeviceSearchInfo* info);

    // "http://10.0.0.5:8080/onvif/device_service" → address and port; false
    // for other schemes and host names that are not IPv4 literals.
    static bool ParseXAddr(const std::string& url, std::uint32_t* address, int* port);
    // The value of one scope ("onvif://www.onvif.org/name/Front%20Door",
    // key "name") decoded; empty when absent.
    static std::string ScopeValue(const std::vector<std::string>& scopes, const std::string& key);
};
