/*
 * Gives a device's datagram services one shared socket life: the socket is made when the network
 * comes up, opened by the subclass and read on the fleet's loop. In loopback mode the service also
 * receives the hub's datagrams.
 */
#include "sim/devsim/SimDatagramService.h"

#include "sim/devsim/SimDevice.h"
#include "sim/devsim/SimFleet.h"

#include <sys/socket.h>

SimDatagramService::SimDatagramService(SimFleet& fleet, SimDevice& device, SimLoopbackHub* hub,
                                       SimAnswerScheduler& scheduler, std::uint16_t port,
                                       SimLoopbackHub::Channel channel, std::size_t maxDatagram)
    : m_fleet(fleet), m_device(device), m_hub(hub), m_scheduler(scheduler), m_port(port), m_channel(channel),
      m_buffer(maxDatagram + 1)
{
}

SimDatagramService::~SimDatagramService()
{
    // Taking the service down removes its loop watch and hub listener.
    OnNetworkDown(m_device, SimDownReason::Shutdown);
}

void SimDatagramService::OnNetworkUp(SimDevice& device)
{
    m_socket = NetUdpSocket(device.CreateSocket(SOCK_DGRAM));
    // An Open failure closes the socket and leaves m_up false, so OnNetworkDown does nothing.
    if (!Open(device)) {
        m_socket.Close();
        return;
    }
    m_up = true;
    m_fleet.Loop().Watch(m_socket.Fd(), [this](std::uint32_t) { OnReadable(); });
    if (m_hub)
        m_hub->Listen(m_channel, this, [this](const std::uint8_t* data, std::size_t size, const NetDatagramInfo& info) {
            Handle(data, size, info);
        });
}

void SimDatagramService::OnNetworkDown(SimDevice&, SimDownReason)
{
    if (!m_up)
        return;
    m_up = false;
    if (m_hub)
        m_hub->Forget(this);
    m_fleet.Loop().Unwatch(m_socket.Fd());
    m_socket.Close();
}

void SimDatagramService::OnReadable()
{
    NetDatagramInfo info;
    for (long size; m_up && (size = m_socket.Receive(m_buffer.data(), m_buffer.size(), &info)) >= 0;) {
        // A datagram that fills the whole buffer is longer than the largest allowed and is
        // dropped; reading stops on a negative Receive or when the service goes down.
        if (static_cast<std::size_t>(size) < m_buffer.size())
            Handle(m_buffer.data(), static_cast<std::size_t>(size), info);
    }
}
