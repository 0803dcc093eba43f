#pragma once

#include "net/NetUdpSocket.h"
#include "sim/SimDeviceService.h"

#include <cstdint>
#include <string>

class SimAnswerScheduler;
class SimLoopbackHub;
struct WsdMessage;

// One device's WS-Discovery side: answers a Probe with a ProbeMatch (its
// endpoint, types, scopes and two XAddrs, an IPv6 one first), sent twice
// as SOAP over UDP repeats unicast answers. An ONVIF camera answers probes
// for NetworkVideoTransmitter or for any type; a host of other types
// (wsd_types) answers every probe, as careless hosts do.
class SimWsdService : public SimDeviceService {
public:
    static constexpr int kAnswerCopies = 2;

    SimWsdService(SimFleet& fleet, SimDevice& device, SimLoopbackHub* hub, SimAnswerScheduler& scheduler,
                  std::uint16_t port);
    ~SimWsdService() override;

    void OnNetworkUp(SimDevice& device) override;
    void OnNetworkDown(SimDevice& device, SimDownReason reason) override;

private:
    void OnReadable();
    void Handle(const std::uint8_t* data, std::size_t size, const NetDatagramInfo& info);
    bool Wants(const WsdMessage& probe) const;
    std::string Answer(const std::string& relatesTo) const;

    SimFleet& m_fleet;
    SimDevice& m_device;
    SimLoopbackHub* m_hub;
    SimAnswerScheduler& m_scheduler;
    const std::uint16_t m_port;
    NetUdpSocket m_socket;
    bool m_up = false;
};
