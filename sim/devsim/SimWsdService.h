#pragma once

#include "sim/devsim/SimDatagramService.h"
#include "sim/devsim/SimDeviceTypes.h"

#include <cstdint>
#include <string>
#include <vector>

struct WsdMessage;

// One device's WS-Discovery side: answers a Probe with a ProbeMatch (its
// endpoint, types, scopes and XAddrs: its IPv4 one first, then in the lab
// the link-local IPv6 one of its own interface), sent twice
// as SOAP over UDP repeats unicast answers. An ONVIF camera answers probes
// for NetworkVideoTransmitter or for any type; a host of other types
// (wsd_types) answers every probe, as careless hosts do.
class SimWsdService : public SimDatagramService {
public:
    static constexpr int kAnswerCopies = 2;

    SimWsdService(SimFleet& fleet, SimDevice& device, SimLoopbackHub* hub, SimAnswerScheduler& scheduler,
                  std::uint16_t port);

    // The IPv6 link-local address a device forms from its MAC (modified
    // EUI-64), the second of its XAddrs in the lab.
    static std::string LinkLocalAddress(const std::string& mac);
    // The service addresses a ProbeMatch names, in order.
    static std::vector<std::string> XAddrs(const SimNetConfig& net, const std::string& mac, bool lab);

private:
    bool Open(SimDevice& device) override;
    void Handle(const std::uint8_t* data, std::size_t size, const NetDatagramInfo& info) override;
    bool Wants(const WsdMessage& probe) const;
    std::string Answer(const std::string& relatesTo) const;
};
