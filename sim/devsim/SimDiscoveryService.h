#pragma once

#include "sim/devsim/SimCommandHandler.h"
#include "sim/devsim/SimDatagramService.h"

#include <cstdint>

class WireMessage;

// One device's side of the discovery protocol: answers probes (subject to
// its injected faults), WhoHas queries on loopback, and MAC-addressed
// commands through its SimCommandHandler. In the lab its socket sits in
// the device's namespace on its interface and hears broadcasts itself; in
// loopback mode it is bound to the device's 127.x address and the hub
// passes it the loopback broadcasts.
class SimDiscoveryService : public SimDatagramService {
public:
    SimDiscoveryService(SimFleet& fleet, SimDevice& device, SimLoopbackHub* hub, SimAnswerScheduler& scheduler,
                        std::uint16_t port);

private:
    bool Open(SimDevice& device) override;
    void Handle(const std::uint8_t* data, std::size_t size, const NetDatagramInfo& info) override;
    void Answer(const WireMessage& message, const NetDatagramInfo& to);
    bool ForMe(const NetDatagramInfo& info) const;

    SimCommandHandler m_commands;
    std::uint32_t m_address = 0;
    std::uint32_t m_mask = 0;
};
