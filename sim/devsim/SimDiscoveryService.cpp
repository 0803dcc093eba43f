#include "sim/devsim/SimDiscoveryService.h"

#include "LanProbe.h"
#include "lanprobe/wire/WireDeviceInfo.h"
#include "lanprobe/wire/WireMessage.h"
#include "lanprobe/wire/WireProtocol.h"
#include "net/NetAddress.h"
#include "net/TextCopy.h"
#include "sim/devsim/SimAnswerScheduler.h"
#include "sim/devsim/SimDevice.h"
#include "sim/devsim/SimFleet.h"

#include <cstdio>

namespace {

using P = WireProtocol;

DeviceSearchInfo SearchInfo(const SimDevice& device)
{
    const SimIdentity& id = device.Identity();
    const SimNetConfig net = device.Net();
    DeviceSearchInfo info{};
    CopyTextCut(info.ip, net.ip);
    CopyTextCut(info.mac, id.mac);
    CopyTextCut(info.mask, net.mask);
    CopyTextCut(info.gateway, net.gateway);
    CopyTextCut(info.dns, net.dns);
    info.channelCount = id.channels;
    info.servicePort = net.servicePort;
    info.clientPort = net.clientPort;
    info.deviceType = id.deviceType;
    info.httpPort = net.httpPort;
    info.productCode = id.productCode;
    CopyTextCut(info.factoryId, id.factoryId);
    CopyTextCut(info.kernelVersion, device.KernelVersion());
    CopyTextCut(info.ocxVersion, device.OcxVersion());
    info.runtime = static_cast<std::int32_t>(device.RuntimeSeconds());
    return info;
}

} // namespace

SimDiscoveryService::SimDiscoveryService(SimFleet& fleet, SimDevice& device, SimLoopbackHub* hub,
                                         SimAnswerScheduler& scheduler, std::uint16_t port)
    : SimDatagramService(fleet, device, hub, scheduler, port, SimLoopbackHub::Protocol, P::kMaxDatagram),
      m_commands(fleet, device, hub != nullptr)
{
}

bool SimDiscoveryService::Open(SimDevice& device)
{
    const SimNetConfig net = device.Net();
    if (!NetAddress::Parse(net.ip, &m_address) || !NetAddress::Parse(net.mask, &m_mask))
        m_mask = 0xFFFFFF00u;
    // Lab: the interface binding already keeps the socket to the device's
    // own link, and the wildcard address hears its broadcasts.
    const std::uint32_t bindAddress = m_hub ? m_address : 0;
    if (!m_socket.Open(bindAddress, m_port, true)) {
        std::fprintf(stderr, "devsim: %s cannot listen on %s:%u\n", device.Identity().mac.c_str(), net.ip.c_str(),
                     unsigned(m_port));
        return false;
    }
    m_socket.SetTtl(P::kCommandTtl);
    return true;
}

// In the lab the device hears every broadcast of its link, but unicast
// only to its own address.
bool SimDiscoveryService::ForMe(const NetDatagramInfo& info) const
{
    return m_hub || info.destination == m_address || info.destination == NetAddress::kLimitedBroadcast ||
           info.destination == (m_address | ~m_mask);
}

void SimDiscoveryService::Handle(const std::uint8_t* data, std::size_t size, const NetDatagramInfo& info)
{
    WireMessage message;
    if (!m_up || m_device.IsSilent() || !ForMe(info) || !WireMessage::Decode(data, size, &message))
        return;
    // Devices of other makers (ONVIF only, other hosts) hold an address but
    // do not speak this protocol.
    if (message.Type() != P::WhoHas && !m_device.Identity().AnswersProtocol())
        return;
    switch (message.Type()) {
    case P::Probe: {
        const WireMessage reply = WireDeviceInfo::ToReply(SearchInfo(m_device), message.Txid());
        m_scheduler.Schedule(m_device.Faults(), [this, reply, info] { Answer(reply, info); });
        break;
    }
    case P::WhoHas: {
        std::string ip;
        std::uint32_t address = 0;
        if (message.Text(P::Ip, 15, &ip) && NetAddress::Parse(ip, &address) && address == m_address) {
            WireMessage reply(P::IsAt, message.Txid());
            reply.AddText(P::Ip, ip);
            reply.AddText(P::Mac, m_device.Identity().mac);
            Answer(reply, info);
        }
        break;
    }
    case P::NonceRequest:
    case P::Command: {
        SimCommandHandler::Effect effect;
        if (auto reply = m_commands.Handle(message, info.ttl, &effect))
            Answer(*reply, info);
        // Applied after the answer has left, outside this socket's handler:
        // the change may close and reopen it.
        if (effect)
            m_fleet.Loop().Post(std::move(effect));
        break;
    }
    default:
        break;
    }
}

// Unicast back to the sender when it is reachable from here: always on
// loopback, when it asked this address directly, or when it is on the
// device's own subnet. Otherwise (a device on a foreign subnet) the answer
// is broadcast on the device's own link, where the sender is.
void SimDiscoveryService::Answer(const WireMessage& message, const NetDatagramInfo& to)
{
    if (!m_up)
        return;
    const std::vector<std::uint8_t> bytes = message.Encode();
    const bool reachable = m_hub || to.destination == m_address || (to.source & m_mask) == (m_address & m_mask);
    if (m_hub && !NetAddress::IsLoopback(to.source))
        return; // loopback mode never answers anything but loopback
    // A broadcast stays on the device's own link, allowed with its address.
    if (reachable && !m_fleet.Allows(m_device, to.source))
        return;
    if (reachable)
        m_socket.SendTo(to.source, to.sourcePort, bytes.data(), bytes.size());
    else
        m_socket.SendTo(NetAddress::kLimitedBroadcast, to.sourcePort, bytes.data(), bytes.size(), to.interfaceIndex,
                        m_address);
}
