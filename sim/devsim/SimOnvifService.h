#pragma once

#include "sim/devsim/SimDeviceService.h"

#include <functional>
#include <memory>

class OnvifCamera;
class OnvifHttpServer;
class OnvifRtspServer;
class SimFleet;

// The ONVIF side of a simulated camera (a device that answers WS-Discovery
// as a camera): its device, media, media2 and imaging services on the HTTP
// port its discovery answer names, on its own address. Reboots, address
// moves and firmware versions go through the fleet and the device like the
// session side's; the ONVIF state persists as the device's "onvif" setting.
// Each profile's stream is served over RTSP on the camera's RTSP port.
class SimOnvifService : public SimDeviceService {
public:
    SimOnvifService(SimDevice& device, SimFleet& fleet);
    ~SimOnvifService() override;

    void OnNetworkUp(SimDevice& device) override;
    void OnNetworkDown(SimDevice& device, SimDownReason reason) override;

    // Attaches the service to every device that is an ONVIF camera.
    static void Register(SimFleet& fleet);

private:
    void AfterReply(std::function<void()> change);

    SimDevice& m_device;
    SimFleet& m_fleet;
    std::unique_ptr<OnvifCamera> m_camera;
    std::unique_ptr<OnvifRtspServer> m_rtsp;
    std::unique_ptr<OnvifHttpServer> m_http;
};
