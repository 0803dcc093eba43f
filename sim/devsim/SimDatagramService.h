#pragma once

#include "net/NetUdpSocket.h"
#include "sim/devsim/SimDeviceService.h"
#include "sim/devsim/SimLoopbackHub.h"

#include <cstdint>
#include <vector>

class SimAnswerScheduler;

// What the datagram services of a simulated device (discovery protocol,
// WS-Discovery) share: one UDP socket made for the device when its network
// comes up and closed when it goes down, read on the fleet's loop, and in
// loopback mode the hub's datagrams of the service's channel besides. A
// service says how it opens the socket and what a datagram means to it.
class SimDatagramService : public SimDeviceService {
public:
    ~SimDatagramService() override;

    void OnNetworkUp(SimDevice& device) final;
    void OnNetworkDown(SimDevice& device, SimDownReason reason) final;

protected:
    SimDatagramService(SimFleet& fleet, SimDevice& device, SimLoopbackHub* hub, SimAnswerScheduler& scheduler,
                       std::uint16_t port, SimLoopbackHub::Channel channel, std::size_t maxDatagram);

    // Opens m_socket, already made for the device, on its current address;
    // false leaves the service down.
    virtual bool Open(SimDevice& device) = 0;
    // One datagram of at most the service's largest size.
    virtual void Handle(const std::uint8_t* data, std::size_t size, const NetDatagramInfo& info) = 0;

    SimFleet& m_fleet;
    SimDevice& m_device;
    SimLoopbackHub* const m_hub;
    SimAnswerScheduler& m_scheduler;
    const std::uint16_t m_port;
    NetUdpSocket m_socket;
    bool m_up = false;

private:
    void OnReadable();

    const SimLoopbackHub::Channel m_channel;
    std::vector<std::uint8_t> m_buffer; // one byte more than the largest datagram: longer ones are dropped
};
