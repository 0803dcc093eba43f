#include "sim/devsim/SimWsdService.h"

#include "lanprobe/wire/WireProtocol.h"
#include "lanprobe/wire/WsDiscovery.h"
#include "net/NetAddress.h"
#include "sim/devsim/SimAnswerScheduler.h"
#include "sim/devsim/SimDevice.h"
#include "sim/devsim/SimFleet.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <vector>

namespace {

std::string Endpoint(const std::string& mac)
{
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
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.') {
            out += static_cast<char>(c);
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            out += escaped;
        }
    }
    return out;
}

} // namespace

SimWsdService::SimWsdService(SimFleet& fleet, SimDevice& device, SimLoopbackHub* hub, SimAnswerScheduler& scheduler,
                             std::uint16_t port)
    : SimDatagramService(fleet, device, hub, scheduler, port, SimLoopbackHub::Wsd, WsDiscovery::kMaxDatagram)
{
}

bool SimWsdService::Open(SimDevice& device)
{
    std::uint32_t address = 0;
    if (!NetAddress::Parse(device.Net().ip, &address))
        return false;
    // Loopback: answers leave from the device's own address and the hub
    // hears the group. Lab: the socket joins the group on its interface.
    return m_hub ? m_socket.Open(address, 0, true)
                 : m_socket.Open(0, m_port, true) && m_socket.JoinGroup(WireProtocol::kWsdGroup, address);
}

bool SimWsdService::Wants(const WsdMessage& probe) const
{
    if (!m_device.Identity().wsdTypes.empty() || probe.probeTypes.empty())
        return true;
    const std::string wanted = std::string("{") + WsDiscovery::kOnvifNetworkNs + "}NetworkVideoTransmitter";
    return std::find(probe.probeTypes.begin(), probe.probeTypes.end(), wanted) != probe.probeTypes.end();
}

std::string SimWsdService::Answer(const std::string& relatesTo) const
{
    const SimIdentity& id = m_device.Identity();
    const SimNetConfig net = m_device.Net();
    const bool camera = id.wsdTypes.empty();
    std::vector<std::string> scopes;
    if (camera) {
        scopes = {"onvif://www.onvif.org/type/video_encoder", "onvif://www.onvif.org/Profile/Streaming",
                  "onvif://www.onvif.org/name/" + PercentEncode(id.onvifName.empty() ? id.factoryId : id.onvifName),
                  "onvif://www.onvif.org/hardware/" + PercentEncode(id.onvifHardware)};
    }
    const std::vector<std::string> xaddrs = {
        "http://[fe80::51:4dff:fe00:1]/onvif/device_service",
        "http://" + net.ip + (net.httpPort == 80 ? "" : ":" + std::to_string(net.httpPort)) + "/onvif/device_service"};
    return WsDiscovery::BuildProbeMatches(relatesTo, WsDiscovery::NewMessageId(), Endpoint(id.mac),
                                          camera ? "dn:NetworkVideoTransmitter tds:Device" : id.wsdTypes, scopes,
                                          xaddrs);
}

void SimWsdService::Handle(const std::uint8_t* data, std::size_t size, const NetDatagramInfo& info)
{
    WsdMessage probe;
    if (!m_up || m_device.IsSilent() || !WsDiscovery::Parse(reinterpret_cast<const char*>(data), size, &probe) ||
        probe.kind != WsdMessage::Probe || probe.messageId.empty() || !Wants(probe))
        return;
    if ((m_hub && !NetAddress::IsLoopback(info.source)) || !m_fleet.Allows(m_device, info.source))
        return;
    const std::string answer = Answer(probe.messageId);
    m_scheduler.Schedule(m_device.Faults(), [this, answer, info] {
        for (int copy = 0; m_up && copy < kAnswerCopies; ++copy)
            m_socket.SendTo(info.source, info.sourcePort, answer.data(), answer.size());
    });
}
