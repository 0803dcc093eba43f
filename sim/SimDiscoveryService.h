#pragma once

#include "net/NetUdpSocket.h"
#include "sim/SimCommandHandler.h"
#include "sim/SimDeviceService.h"

#include <cstdint>

class SimAnswerScheduler;
class SimLoopbackHub;
class WireMessage;

// One device's side of the discovery protocol: answers probes (subject to
// its injected faults), WhoHas queries on loopback, and MAC-addressed
// commands through its SimCommandHandler. In the lab its socket sits in
// the device's namespace on its interface and hears broadcasts itself; in
// loopback mode it is bound to the device's 127.x address and the hub
// passes it the loopback broadcasts.
class SimDiscoveryService : public SimDeviceService {
public:
    SimDiscoveryService(SimFleet& fleet, SimDevice& device, SimLoopbackHub* hub, SimAnswerScheduler& scheduler,
                        std::uint16_t port);
    ~SimDiscoveryService() override;

    void OnNetworkUp(SimDevice& device) override;
    void OnNetworkDown(SimDevice& device, SimDownReason reason) override;

private:
    void OnReadable();
    void Handle(const std::uint8_t* data, std::size_t size, const NetDatagramInfo& info);
    void Answer(const WireMessage& message, const NetDatagramInfo& to);
    bool ForMe(const NetDatagramInfo& info) const;

    SimFleet& m_fleet;
    SimDevice& m_device;
    SimLoopbackHub* m_hub;
    SimAnswerScheduler& m_scheduler;
    const std::uint16_t m_port;
    SimCommandHandler m_commands;
    NetUdpSocket m_socket;
    std::uint32_t m_address = 0;
    std::uint32_t m_mask = 0;
    bool m_up = false;
};
