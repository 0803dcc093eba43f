#pragma once

#include "sim/devsim/SimDatagramService.h"

#include <cstdint>
#include <string>

struct WsdMessage;

// One device's WS-Discovery side: answers a Probe with a ProbeMatch (its
// endpoint, types, scopes and two XAddrs, an IPv6 one first), sent twice
// as SOAP over UDP repeats unicast answers. An ONVIF camera answers probes
// for NetworkVideoTransmitter or for any type; a host of other types
// (wsd_types) answers every probe, as careless hosts do.
class SimWsdService : public SimDatagramService {
public:
    static constexpr int kAnswerCopies = 2;

    SimWsdService(SimFleet& fleet, SimDevice& device, SimLoopbackHub* hub, SimAnswerScheduler& scheduler,
                  std::uint16_t port);

private:
    bool Open(SimDevice& device) override;
    void Handle(const std::uint8_t* data, std::size_t size, const NetDatagramInfo& info) override;
    bool Wants(const WsdMessage& probe) const;
    std::string Answer(const std::string& relatesTo) const;
};
