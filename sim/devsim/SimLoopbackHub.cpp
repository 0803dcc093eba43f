/*
 * Runs the two shared sockets of loopback mode and fans each datagram out to every device
 * registered for that channel. Open creates and binds both sockets and only then hands them to the
 * event loop, whose callbacks drain each one through Dispatch. Listen and Forget edit the
 * per-channel handler maps keyed by owner. The destructor unwatches both descriptors.
 */
#include "sim/devsim/SimLoopbackHub.h"

#include "lanprobe/wire/WireProtocol.h"
#include "lanprobe/wire/WsDiscovery.h"

#include <sys/socket.h>

#include <vector>

namespace {

constexpr std::uint32_t kLoopbackBroadcast = 0x7FFFFFFFu; // 127.255.255.255
constexpr std::uint32_t kLoopbackHost = 0x7F000001u;      // 127.0.0.1

bool BindToLoopback(const NetUdpSocket& socket)
{
    // The length 2 passes the interface name without its terminator.
    return setsockopt(socket.Fd(), SOL_SOCKET, SO_BINDTODEVICE, "lo", 2) == 0;
}

} // namespace

SimLoopbackHub::SimLoopbackHub(SimEventLoop& loop) : m_loop(loop)
{
}

SimLoopbackHub::~SimLoopbackHub()
{
    m_loop.Unwatch(m_protocol.Fd());
    m_loop.Unwatch(m_wsd.Fd());
}

bool SimLoopbackHub::Open(std::uint16_t protocolPort, std::uint16_t wsdPort)
{
    // Both sockets hear lo only: bound to a loopback-only address and to
    // the interface, so nothing from a real network ever reaches a device.
    m_protocol = NetUdpSocket(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    m_wsd = NetUdpSocket(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!BindToLoopback(m_protocol) || !m_protocol.Open(kLoopbackBroadcast, protocolPort, true) ||
        !BindToLoopback(m_wsd) || !m_wsd.Open(WireProtocol::kWsdGroup, wsdPort, true) ||
        !m_wsd.JoinGroup(WireProtocol::kWsdGroup, kLoopbackHost))
        return false;
    // Watching starts only after both sockets opened; a failed Open returns before anything is
    // watched.
    m_loop.Watch(m_protocol.Fd(), [this](std::uint32_t) { Dispatch(m_protocol, Protocol); });
    m_loop.Watch(m_wsd.Fd(), [this](std::uint32_t) { Dispatch(m_wsd, Wsd); });
    return true;
}

void SimLoopbackHub::Listen(Channel channel, const void* owner, Handler handler)
{
    // One handler per owner and channel; registering again replaces the earlier one.
    m_handlers[channel][owner] = std::move(handler);
}

void SimLoopbackHub::Forget(const void* owner)
{
    m_handlers[Protocol].erase(owner);
    m_handlers[Wsd].erase(owner);
}

void SimLoopbackHub::Dispatch(NetUdpSocket& socket, Channel channel)
{
    // One byte beyond the largest WS-Discovery datagram lets an oversized datagram be spotted. A
    // size that fills the buffer is skipped rather than delivered cut short.
    std::vector<std::uint8_t> buffer(WsDiscovery::kMaxDatagram + 1);
    NetDatagramInfo info;
    // Receives until Receive returns a negative value, so one wakeup drains every queued datagram.
    for (long size; (size = socket.Receive(buffer.data(), buffer.size(), &info)) >= 0;) {
        if (static_cast<std::size_t>(size) >= buffer.size())
            continue;
        // A handler may change the set (a command that restarts a device).
        const auto handlers = m_handlers[channel];
        for (const auto& [owner, handler] : handlers)
            handler(buffer.data(), static_cast<std::size_t>(size), info);
    }
}
