#pragma once

#include "sim/devsim/SimDeviceTypes.h"

class SimDevice;
class SimFleet;

// A network service attached to one simulated device (the discovery
// responder, a TCP session server on the service port, ...). The fleet
// creates one per device from each registered factory and tells it when
// the device's network comes up and goes down. Both calls run on the
// fleet's loop thread; a service reads the current address and ports from
// SimDevice::Net() in OnNetworkUp and opens its sockets with
// SimDevice::CreateSocket, so it follows IP and port changes and reboots
// without knowing about them.
class SimDeviceService {
public:
    virtual ~SimDeviceService() = default;
    // The device is reachable under SimDevice::Net(): open and listen.
    virtual void OnNetworkUp(SimDevice& device) = 0;
    // The device is going away (reboot, new address or ports, shutdown):
    // close everything opened in OnNetworkUp.
    virtual void OnNetworkDown(SimDevice& device, SimDownReason reason) = 0;
    // The device's password changed (a reset) while its network stays up:
    // a service that checks logins takes the new one for the next login.
    virtual void OnPasswordChanged(SimDevice&) {}
};
