#pragma once

#include "net/NetUdpSocket.h"
#include "sim/devsim/SimEventLoop.h"

#include <cstdint>
#include <functional>
#include <map>

// Loopback mode: every simulated device has its own 127.x address, but a
// socket bound to one address hears no broadcast. The hub holds the one
// socket that hears the loopback broadcast of the discovery protocol and
// the one that joins the WS-Discovery group on lo, and hands each datagram
// to every registered device.
class SimLoopbackHub {
public:
    using Handler = std::function<void(const std::uint8_t*, std::size_t, const NetDatagramInfo&)>;
    enum Channel { Protocol, Wsd };

    explicit SimLoopbackHub(SimEventLoop& loop);
    ~SimLoopbackHub();

    // Port 0 picks a free port; the ports in use afterwards.
    bool Open(std::uint16_t protocolPort, std::uint16_t wsdPort);
    std::uint16_t ProtocolPort() const { return m_protocol.LocalPort(); }
    std::uint16_t WsdPort() const { return m_wsd.LocalPort(); }

    void Listen(Channel channel, const void* owner, Handler handler);
    void Forget(const void* owner);

private:
    void Dispatch(NetUdpSocket& socket, Channel channel);

    SimEventLoop& m_loop;
    NetUdpSocket m_protocol;
    NetUdpSocket m_wsd;
    std::map<const void*, Handler> m_handlers[2];
};
