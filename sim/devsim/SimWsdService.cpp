/*
 * Answers WS-Discovery probes for one device. Handle filters each datagram: the network must be
 * up, the device not silent, the message a parsed Probe with a message id, the types wanted and
 * the source allowed. It then builds the ProbeMatch through Answer, from the device's identity,
 * its XAddrs and an endpoint derived from its MAC. The answer goes to the shared scheduler, which
 * sends kAnswerCopies unicast copies to the prober if the device is still up and not silent at
 * that time. Open chooses the socket layout for loopback or lab mode.
 */
#include "sim/devsim/SimWsdService.h"

#include "lanprobe/wire/WireProtocol.h"
#include "lanprobe/wire/WsDiscovery.h"
#include "net/NetAddress.h"
#include "sim/devsim/SimAnswerScheduler.h"
#include "sim/devsim/SimDevice.h"
#include "sim/devsim/SimFleet.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

std::string Endpoint(const std::string& mac)
{
    // The endpoint is the fixed prefix plus the MAC's hex digits in lower case, so a device gives
    // the same endpoint in every answer.
    std::string hex;
    for (char c : mac) {
        if (c != ':')
            hex += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return "urn:uuid:51d0c0de-5151-4d00-8000-" + hex;
}

std::string PercentEncode(const std::string& text)
{
    std::string out;
    for (unsigned char c : text) {
        // Letters, digits, '-', '_' and '.' pass through unchanged; every other byte becomes %XX
        // in upper-case hex, so a space gives %20.
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.') {
            out += static_cast<char>(c);
        } else {
            // Room for '%', two hex digits and the terminator.
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            out += escaped;
        }
    }
    return out;
}

} // namespace

std::string SimWsdService::LinkLocalAddress(const std::string& mac)
{
    // fe80::/64, then the MAC with its universal/local bit flipped and
    // ff:fe between its halves.
    unsigned char address[16] = {0xfe, 0x80};
    const char* at = mac.c_str();
    for (int i = 0; i < 6; ++i) {
        char* end = nullptr;
        // MAC bytes 0..2 go to bytes 8..10 and MAC bytes 3..5 to bytes 13..15; with the steps
        // below, 00:11:22:33:44:55 becomes fe80::211:22ff:fe33:4455.
        address[i < 3 ? 8 + i : 10 + i] = static_cast<unsigned char>(std::strtoul(at, &end, 16));
        at = *end == ':' ? end + 1 : end;
    }
    address[8] ^= 0x02;
    address[11] = 0xff;
    address[12] = 0xfe;
    char text[INET6_ADDRSTRLEN] = {};
    inet_ntop(AF_INET6, address, text, sizeof text);
    return text;
}

std::vector<std::string> SimWsdService::XAddrs(const SimNetConfig& net, const std::string& mac, bool lab)
{
    // The IPv4 address first: clients that take the first XAddr (many do)
    // reach the camera. In the lab the device's interface has the
    // link-local address its MAC gives; on loopback it has none of its own.
    std::vector<std::string> xaddrs = {
        "http://" + net.ip + (net.httpPort == 80 ? "" : ":" + std::to_string(net.httpPort)) + "/onvif/device_service"};
    // The link-local XAddr carries no port.
    if (lab)
        xaddrs.push_back("http://[" + LinkLocalAddress(mac) + "]/onvif/device_service");
    return xaddrs;
}

SimWsdService::SimWsdService(SimFleet& fleet, SimDevice& device, SimLoopbackHub* hub, SimAnswerScheduler& scheduler,
                             std::uint16_t port)
    : SimDatagramService(fleet, device, hub, scheduler, port, SimLoopbackHub::Wsd, WsDiscovery::kMaxDatagram)
{
}

bool SimWsdService::Open(SimDevice& device)
{
    std::uint32_t address = 0;
    // A device whose IP does not parse gets no socket.
    if (!NetAddress::Parse(device.Net().ip, &address))
        return false;
    // Loopback: answers leave from the device's own address and the hub
    // hears the group. Lab: the socket joins the group on its interface.
    return m_hub ? m_socket.Open(address, 0, true)
                 : m_socket.Open(0, m_port, true) && m_socket.JoinGroup(WireProtocol::kWsdGroup, address);
}

bool SimWsdService::Wants(const WsdMessage& probe) const
{
    // Hosts with their own types answer every probe, and a probe that names no types matches any
    // device.
    if (!m_device.Identity().wsdTypes.empty() || probe.probeTypes.empty())
        return true;
    const std::string wanted = std::string("{") + WsDiscovery::kOnvifNetworkNs + "}NetworkVideoTransmitter";
    return std::find(probe.probeTypes.begin(), probe.probeTypes.end(), wanted) != probe.probeTypes.end();
}

std::string SimWsdService::Answer(const std::string& relatesTo) const
{
    const SimIdentity& id = m_device.Identity();
    const SimNetConfig net = m_device.Net();
    // Only cameras send ONVIF scopes; other hosts answer with their wsdTypes and no scopes.
    const bool camera = id.wsdTypes.empty();
    std::vector<std::string> scopes;
    if (camera) {
        scopes = {"onvif://www.onvif.org/type/video_encoder", "onvif://www.onvif.org/Profile/Streaming",
                  "onvif://www.onvif.org/name/" + PercentEncode(id.onvifName.empty() ? id.factoryId : id.onvifName),
                  "onvif://www.onvif.org/hardware/" + PercentEncode(id.onvifHardware)};
    }
    // Lab mode is the one without a hub, so only there is the link-local XAddr added.
    const std::vector<std::string> xaddrs = XAddrs(net, id.mac, !m_hub);
    return WsDiscovery::BuildProbeMatches(relatesTo, WsDiscovery::NewMessageId(), Endpoint(id.mac),
                                          camera ? id.onvifTypes : id.wsdTypes, scopes, xaddrs);
}

void SimWsdService::Handle(const std::uint8_t* data, std::size_t size, const NetDatagramInfo& info)
{
    WsdMessage probe;
    if (!m_up || m_device.IsSilent() || !WsDiscovery::Parse(reinterpret_cast<const char*>(data), size, &probe) ||
        probe.kind != WsdMessage::Probe || probe.messageId.empty() || !Wants(probe))
        return;
    // In loopback mode only probes from loopback addresses are answered; in both modes the fleet
    // must allow the source.
    if ((m_hub && !NetAddress::IsLoopback(info.source)) || !m_fleet.Allows(m_device, info.source))
        return;
    const std::string answer = Answer(probe.messageId);
    // The answer and info are copied into the task, which may run later. Each copy checks up and
    // silent again, so a device that goes down or silent in the meantime stops sending.
    m_scheduler.Schedule(m_device.Faults(), [this, answer, info] {
        for (int copy = 0; m_up && !m_device.IsSilent() && copy < kAnswerCopies; ++copy)
            m_socket.SendTo(info.source, info.sourcePort, answer.data(), answer.size());
    });
}
