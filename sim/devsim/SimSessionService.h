#pragma once

#include "sim/devsim/SimDeviceService.h"

#include <memory>

class SessionDevice;
class SimFleet;
class SimMediaLink;
struct SimSessionHub;

// The session protocol on a simulated device's service port. One
// SessionServer (its own thread) serves the whole fleet; each device's
// service adds the device when its network comes up, under its current
// address, ports and password, and removes it when it goes down; a password
// reset reaches it at once, so the next login needs the new password. The
// session settings persist in the device's state as the "session" setting;
// a reboot asked for over a session goes through the fleet like any other.
// Each device's media side (live video, upgrades, disks, digital channels)
// comes with its session (SimMediaLink).
class SimSessionService : public SimDeviceService {
public:
    SimSessionService(SimDevice& device, std::shared_ptr<SimSessionHub> hub);
    ~SimSessionService() override;

    void OnNetworkUp(SimDevice& device) override;
    void OnNetworkDown(SimDevice& device, SimDownReason reason) override;
    void OnPasswordChanged(SimDevice& device) override;

    // Attaches a session service to every device of the fleet.
    static void Register(SimFleet& fleet);

private:
    std::shared_ptr<SimSessionHub> m_hub;
    std::shared_ptr<SessionDevice> m_session;
    std::unique_ptr<SimMediaLink> m_media;
};
